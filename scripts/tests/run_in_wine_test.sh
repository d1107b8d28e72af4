#!/usr/bin/env bash
# The Wine runner starts a program again only when Wine ended it before it
# wrote anything; a program that ran keeps its result. A stand-in loader
# plays the program: it counts its starts and acts as its first argument says.
set -euo pipefail
runner=$(cd "$(dirname "$0")/.." && pwd)/run-in-wine.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/loader" <<'LOADER'
#!/usr/bin/env bash
starts=$(( $(cat "$STARTS" 2>/dev/null || echo 0) + 1 ))
echo "$starts" >"$STARTS"
case $1 in
    silent-once) [[ $starts -eq 1 ]] && exit 3; echo "[  PASSED  ]" ;;
    silent)      exit 5 ;;
    fails)       echo "[  FAILED  ]"; exit 1 ;;
    complains)   echo "wine: something" >&2; exit 1 ;;
    passes)      echo "[  PASSED  ]" ;;
esac
LOADER
chmod +x "$scratch/loader"

failures=0
# program, expected status, expected starts
while read -r program want_status want_starts; do
    export STARTS=$scratch/$program.starts
    status=0
    CORVAN_WINE=$scratch/loader "$runner" "$program" >"$scratch/out" 2>&1 || status=$?
    starts=$(cat "$STARTS")
    if [[ $status != "$want_status" || $starts != "$want_starts" ]]; then
        echo "$program: status $status after $starts starts, expected $want_status after $want_starts"
        failures=$((failures + 1))
    fi
done <<'CASES'
passes 0 1
fails 1 1
silent-once 0 2
silent 5 3
complains 1 3
CASES
exit $((failures > 0))
