#!/usr/bin/env bash
# Sets up and runs the manager on the emulated controller: installs what the
# build needs, builds, prepares an emulated drive set (a system disk and one
# controller with a Mirror of two disks) and starts the manager on it.
#   scripts/run-manager.sh [manager arguments...]
# CORVAN_EMULATOR may name another state directory; an existing one is used
# as it stands. Change it while the manager runs with
#   build/plain/emulator/tool/corvan-emu DIR COMMAND (see --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

WITH_WINDOWS_SETUP=0 bash scripts/install-deps.sh
bash scripts/build.sh plain

emu="$root/build/plain/emulator/tool/corvan-emu"
export CORVAN_EMULATOR=${CORVAN_EMULATOR:-$root/.emulator/demo}
if [[ ! -f "$CORVAN_EMULATOR/state.json" ]]; then
    echo "Preparing an emulated drive set in $CORVAN_EMULATOR"
    "$emu" "$CORVAN_EMULATOR" init >/dev/null
    "$emu" "$CORVAN_EMULATOR" add-controller >/dev/null
    "$emu" "$CORVAN_EMULATOR" plug 0 0 --model "ST3500418AS" --serial "9VMQ1A2B" --capacity-gb 500 --backup >/dev/null
    "$emu" "$CORVAN_EMULATOR" plug 0 1 --model "ST3500418AS" --serial "9VMQ3C4D" --capacity-gb 500 --backup >/dev/null
    "$emu" "$CORVAN_EMULATOR" create-raid 0 mirror 0 1 --name "Data" >/dev/null
    "$emu" "$CORVAN_EMULATOR" add-disk --model "WDC WD10EZEX" --serial "WD-WCC3F1234" >/dev/null
fi

"$emu" "$CORVAN_EMULATOR" show
exec "$root/build/plain/manager/CORVANRaidSetup" "$@"
