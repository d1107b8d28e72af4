#!/usr/bin/env bash
# Builds the tree for 64-bit Windows with mingw-w64 and runs its tests under
# 64-bit Wine in a fresh prefix inside the build folder.
#   scripts/test-windows.sh [STAGE...]
# Stages, in this order when none is named:
#   build-core  the part without Qt (controller library, platform layer,
#               emulator and their tests) in build/windows-core
#   test-core   its tests under Wine (one ctest; CTEST_ARGS are handed on)
# Each stage is a function below; a stage that runs Windows programs starts
# Wine (start_wine) first, and Wine is shut down when the script ends.
# JOBS sets the number of parallel jobs (default: one per processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
core_build=$root/build/windows-core
wine_home=$root/build/wine

# Windows programs open windows: they need an X display.
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

stage_time() {
    echo "--- $1: $(( $(date +%s) - $2 )) s"
}

# Configures and builds the tree in $1 for Windows; further arguments go
# to cmake.
cross_build() {
    local dir=$1
    shift
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

wine_started=0

# A fresh 64-bit prefix with Wine's services kept up for the whole run, so
# that no test's Wine leaves a background process holding ctest's output.
start_wine() {
    [[ $wine_started == 1 ]] && return
    rm -rf "$wine_home"
    mkdir -p "$wine_home/home"
    export HOME=$wine_home/home
    export WINEPREFIX=$wine_home/prefix
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    if [[ -x /usr/lib/wine/wine64 ]]; then
        export CORVAN_WINE=/usr/lib/wine/wine64 WINELOADER=/usr/lib/wine/wine64
    fi
    echo "--- preparing a fresh Wine prefix in $WINEPREFIX"
    timeout 300 "${CORVAN_WINE:-wine}" wineboot -i >/dev/null 2>&1
    timeout 120 wineserver -w
    wineserver -p
    timeout 120 "${CORVAN_WINE:-wine}" wineboot </dev/null >/dev/null 2>&1
    wine_started=1
    trap stop_wine EXIT
}

stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
}

# Runs the tests of the Windows build in $1 under Wine.
wine_ctest() {
    start_wine
    # The outer limit ends a ctest that Wine would keep waiting.
    timeout --kill-after=30 1800 \
        ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 300 ${CTEST_ARGS:-}
}

build-core() {
    local start=$(date +%s)
    echo "--- building the part without Qt for Windows"
    cross_build "$core_build" -DCORVAN_WITH_QT=OFF
    stage_time build-core "$start"
}

test-core() {
    local start=$(date +%s)
    echo "--- the tests of the part without Qt, under Wine"
    wine_ctest "$core_build"
    stage_time test-core "$start"
}

stages=("$@")
[[ ${#stages[@]} -eq 0 ]] && stages=(build-core test-core)
for stage in "${stages[@]}"; do
    if [[ $(type -t "$stage") != function ]]; then
        echo "unknown stage: $stage" >&2
        exit 2
    fi
    "$stage"
done
