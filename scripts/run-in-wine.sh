#!/usr/bin/env bash
# Runs one Windows program of a cross build under 64-bit Wine; the prefix and
# its settings come from the environment (scripts/test-windows.sh sets them;
# CORVAN_WINE names the Wine loader).
#
# On a heavily loaded machine Wine now and then ends a program before the
# program itself has started: it exits at once with a failure and writes
# nothing to standard output. Every test program writes there before its
# first test, so such a run never reached the program, and it is started
# again (twice at most, saying so on standard error). A run that wrote
# anything there stands as it is, failed or not.
set -uo pipefail
wine=${CORVAN_WINE:-wine}
output=$(mktemp)
trap 'rm -f "$output"' EXIT

for attempt in 1 2 3; do
    "$wine" "$@" | tee "$output"
    status=${PIPESTATUS[0]}
    if [[ $status -eq 0 || -s $output || $attempt -eq 3 ]]; then
        exit "$status"
    fi
    echo "run-in-wine: $1 ended at once with status $status and no output; starting it again" >&2
done
