#!/bin/sh
# Runs one Windows program of a cross build under 64-bit Wine; the prefix and
# its settings come from the environment (scripts/test-windows.sh sets them).
exec "${CORVAN_WINE:-wine}" "$@"
