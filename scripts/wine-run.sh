#!/bin/sh
# Runs one 64-bit Windows program of the Windows build under Wine: ctest
# and the test listing call it. The prefix and its settings come from the
# environment (see scripts/windows-manager.sh).
export WINELOADER="${WINELOADER:-/usr/lib/wine/wine64}"
exec "$WINELOADER" "$@"
