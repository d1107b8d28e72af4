#!/usr/bin/env bash
# A manager that the user runs keeps its lock and its socket while test
# programs that build main windows and instance control run in the same
# session: each works in a runtime folder of its own.
#   running_manager_untouched_test.sh MANAGER CORVAN_EMU TEST_PROGRAM FILTER [TEST_PROGRAM FILTER ...]
set -euo pipefail
manager=$1 emu=$2
shift 2
scratch=$(mktemp -d)
manager_pid=""
cleanup() {
    [[ -n $manager_pid ]] && kill "$manager_pid" 2>/dev/null && wait "$manager_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# The user's session: a private runtime folder and an emulated drive set.
export XDG_RUNTIME_DIR=$scratch/runtime QT_QPA_PLATFORM=offscreen CORVAN_EMULATOR=$scratch/set
unset XDG_SESSION_ID
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$emu" "$CORVAN_EMULATOR" init >/dev/null
socket=$XDG_RUNTIME_DIR/Ferrant_Manager.sock

"$manager" min &
manager_pid=$!
# Waits for the manager's socket (the test's time-out ends a manager that never listens).
until [[ -S $socket ]]; do
    kill -0 "$manager_pid" 2>/dev/null || { echo "the manager ended before it listened"; exit 1; }
    sleep 0.1
done
listening=$(stat -c %i "$socket")

while (($# >= 2)); do
    "$1" --gtest_filter="$2" >"$scratch/tests.log" 2>&1 || { cat "$scratch/tests.log"; exit 1; }
    if [[ ! -S $socket || $(stat -c %i "$socket") != "$listening" ]]; then
        echo "$(basename "$1") took the running manager's socket $socket"
        exit 1
    fi
    shift 2
done

# A second start still reaches the running manager: it hands over and ends with 1.
status=0
"$manager" || status=$?
[[ $status == 1 ]] || { echo "a second start ended with $status, not 1"; exit 1; }
kill -0 "$manager_pid" || { echo "the running manager ended"; exit 1; }
echo "the running manager kept its socket"
