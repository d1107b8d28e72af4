#!/usr/bin/env bash
# Builds the tree for 64-bit Windows with mingw-w64 and runs its tests under
# 64-bit Wine in a fresh prefix inside the build folder.
#   scripts/test-windows.sh [STAGE...]
# Stages, in this order when none is named:
#   qt          Qt for Windows (scripts/build-qt-windows.sh), built only
#               when its cache folder is missing or stale
#   build-full  the whole tree with that Qt in build/windows: the manager
#               CORVANRaidSetup.exe, corvan-emu.exe and every test
#   test-full   its tests under Wine (one ctest; CTEST_ARGS are handed on)
#   media       the setup program and its media, carrying that manager:
#               the 32-bit program as it ships (build/windows-setup-i686)
#               where the kernel runs 32-bit programs, else a 64-bit build
#               of the same sources (build/windows-setup-x86_64)
#   end-to-end  the setup program installs, starts and uninstalls the real
#               manager under Wine
# Without Qt:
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
windows_build=$root/build/windows
wine_home=$root/build/wine
# The setup program ships as a 32-bit program; Wine's 32-bit side needs a
# kernel that runs 32-bit programs.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    setup_bits=32 setup_arch=i686 setup_wine=/usr/lib/wine/wine
else
    setup_bits=64 setup_arch=x86_64 setup_wine=/usr/lib/wine/wine64
fi
setup_build=$root/build/windows-setup-$setup_arch
# shellcheck source=wine-prefix.sh
source "$root/scripts/wine-prefix.sh"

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
    # The programs as they are shipped: optimised as Qt itself, without
    # debug information (nothing reads it under Wine).
    cmake -S "$root" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCORVAN_WARNINGS_AS_ERRORS=ON \
        "${launcher[@]}" "$@" >/dev/null
    # The test programs use precompiled headers, which ccache caches only so.
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
        cmake --build "$dir" -j "$jobs"
}

wine_started=0

# A fresh 64-bit prefix set to Windows 10 with Wine's virtual desktop.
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
    prepare_wine_prefix "${CORVAN_WINE:-wine}" windows10-desktop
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

qt() {
    local start=$(date +%s)
    bash "$root/scripts/build-qt-windows.sh"
    stage_time qt "$start"
}

build-full() {
    local start=$(date +%s)
    echo "--- building the tree with Qt for Windows"
    cross_build "$windows_build" -DCMAKE_PREFIX_PATH="$(bash "$root/scripts/build-qt-windows.sh" --prefix)"
    stage_time build-full "$start"
}

test-full() {
    local start=$(date +%s)
    echo "--- the tests of the Windows build, under Wine"
    wine_ctest "$windows_build"
    stage_time test-full "$start"
}

media() {
    local start=$(date +%s)
    echo "--- the $setup_bits-bit setup program and its media with the Windows manager"
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$root/setup" -B "$setup_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/setup/cmake/mingw-$setup_arch.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCORVAN_WARNINGS_AS_ERRORS=ON \
        -DSETUP_MANAGER_PROGRAM="$windows_build/manager/CORVANRaidSetup.exe" \
        -DSETUP_EMULATOR_TOOL="$windows_build/emulator/tool/corvan-emu.exe" "${launcher[@]}" >/dev/null
    # The setup program's own tests run on its own build (setup/tests);
    # here only the test of the real manager's install, with what it needs.
    cmake --build "$setup_build" -j "$jobs" --target setup_manager_tests
    stage_time media "$start"
}

end-to-end() {
    local start=$(date +%s)
    echo "--- the setup program installs and removes the real manager, under Wine"
    start_wine
    export SETUP_WINE=$setup_wine
    # The manager shows its windows on Wine's desktop here, not off screen.
    unset QT_QPA_PLATFORM
    local status=0
    timeout --kill-after=30 900 \
        ctest --test-dir "$setup_build" -R ManagerEndToEnd --output-on-failure --timeout 300 || status=$?
    echo "--- the end-to-end tests ran the $setup_bits-bit setup program ($setup_build)"
    stage_time end-to-end "$start"
    return $status
}

stages=("$@")
[[ ${#stages[@]} -eq 0 ]] && stages=(qt build-full test-full media end-to-end)
for stage in "${stages[@]}"; do
    if [[ $(type -t "$stage") != function ]]; then
        echo "unknown stage: $stage" >&2
        exit 2
    fi
    "$stage"
done
