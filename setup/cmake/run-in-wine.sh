#!/bin/sh
# Runs one Windows program of the build under Wine; SETUP_WINE names the
# Wine loader to use (the prefix and its settings come from the environment).
exec "${SETUP_WINE:-wine}" "$@"
