#!/usr/bin/env bash
# Builds the setup program and its media with mingw-w64 and runs its tests
# under Wine in a fresh prefix. Called by scripts/test-all.sh; exits non-zero
# on any failure and always shuts Wine down again. Arguments are handed to
# ctest (for example -R Uninstall).
#
# The setup program is a 32-bit program (build/setup). Where the kernel runs
# 32-bit programs, the tests run that build on a 64-bit prefix, where WOW64 is
# real. Where it does not, Wine has no 32-bit side: the same tests then run on
# a 64-bit build of the same sources (build/setup-x86_64), after the 32-bit
# build has still been built. The script prints which build the tests ran.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-$(nproc)}

# Windows programs open windows (message boxes, the manager stand-in): they
# need an X display.
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

# configure_and_build NAME TOOLCHAIN [cmake arguments...]
configure_and_build() {
    local name=$1 toolchain=$2
    shift 2
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$root/setup" -B "$root/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/setup/cmake/$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCORVAN_WARNINGS_AS_ERRORS=ON "${launcher[@]}" "$@" >/dev/null
    cmake --build "$root/build/$name" -j "$jobs"
}

# Wine's 32-bit side needs a kernel that runs 32-bit programs; where it has
# none, the 32-bit build is only built, without the tests it cannot run.
runs_32_bit=0
/usr/lib/wine/wine --version >/dev/null 2>&1 && runs_32_bit=1

setup_tests=OFF
[[ $runs_32_bit == 1 ]] && setup_tests=ON

echo "--- building the setup program and its media (32-bit)"
configure_and_build setup mingw-i686.cmake -DSETUP_BUILD_TESTS=$setup_tests

scratch=$(mktemp -d)
export HOME=$scratch/home
export WINEPREFIX=$scratch/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME" "$scratch/locale"

cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

if [[ $runs_32_bit == 1 ]]; then
    echo "--- this kernel runs 32-bit programs: testing the 32-bit build of the setup program"
    export SETUP_WINE=/usr/lib/wine/wine
    test_build=setup
    tested="32-bit"
else
    echo "--- this kernel cannot run 32-bit programs: testing a 64-bit build of the setup program"
    export SETUP_WINE=/usr/lib/wine/wine64
    export WINELOADER=$SETUP_WINE
    test_build=setup-x86_64
    tested="64-bit"
    configure_and_build "$test_build" mingw-x86_64.cmake
fi

# The language tests run the wizard under a German user interface; the
# machine need not have that locale installed.
localedef -i de_DE -f UTF-8 "$scratch/locale/de_DE.UTF-8" >/dev/null 2>&1 ||
    echo "--- cannot build the German locale: the language tests will fail"
export SETUP_LOCALE_DIR=$scratch/locale

# shellcheck source=../../scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
prepare_wine_prefix "$SETUP_WINE"

echo "--- tests under Wine"
# The outer limit ends a ctest that Wine would keep waiting.
status=0
timeout --kill-after=30 1800 \
    ctest --test-dir "$root/build/$test_build" --output-on-failure -j "$jobs" --timeout 300 "$@" || status=$?
echo "--- the tests ran the $tested build of the setup program (build/$test_build)"
exit $status
