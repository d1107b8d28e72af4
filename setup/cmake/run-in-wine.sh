#!/bin/sh
# Runs one Windows program of the build under Wine; SETUP_WINE names the
# Wine loader to use (the prefix and its settings come from the environment).
# SETUP_TEST_LOCALE runs it, and the programs it starts, under that locale,
# found in SETUP_LOCALE_DIR when the system does not have it. The project's
# runner starts a program again that Wine ended before it ran.
if [ -n "${SETUP_TEST_LOCALE:-}" ]; then
    export LC_ALL="$SETUP_TEST_LOCALE"
    if [ -n "${SETUP_LOCALE_DIR:-}" ]; then
        export LOCPATH="$SETUP_LOCALE_DIR"
    fi
fi
CORVAN_WINE="${SETUP_WINE:-wine}" exec "$(dirname "$0")/../../scripts/run-in-wine.sh" "$@"
