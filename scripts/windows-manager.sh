#!/usr/bin/env bash
# The manager as a Windows program: builds Qt for Windows when its cache is
# missing or stale, cross-builds the tree with it (build/windows), runs its
# tests under 64-bit Wine, builds the setup media with the real manager
# (build/windows-setup, the 64-bit setup program) and runs the end-to-end
# install of the manager under Wine.
#   scripts/windows-manager.sh [STAGE...]
# STAGE is qt, build, test, media or end-to-end; none runs them all.
# Called by scripts/test-all.sh; exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
qt_prefix=$(bash "$root/scripts/build-qt-windows.sh" --prefix)
windows_build=$root/build/windows
setup_build=$root/build/windows-setup

# Windows programs open windows: they need an X display.
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

stage_qt() {
    bash "$root/scripts/build-qt-windows.sh"
}

stage_build() {
    cmake -S "$root" -B "$windows_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_PREFIX_PATH="$qt_prefix" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
    cmake --build "$windows_build" -j "$jobs"
}

stage_media() {
    cmake -S "$root/setup" -B "$setup_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/setup/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DSETUP_MANAGER_PROGRAM="$windows_build/manager/CORVANRaidSetup.exe" \
        -DSETUP_EMULATOR_TOOL="$windows_build/emulator/tool/corvan-emu.exe" "${launcher[@]}" >/dev/null
    cmake --build "$setup_build" -j "$jobs"
}

# A fresh 64-bit prefix set to Windows 10 with Wine's virtual desktop, which
# gives a taskbar with a notification area and the programs' own exit codes.
prepare_wine() {
    scratch=$(mktemp -d)
    export HOME=$scratch/home WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export WINELOADER=/usr/lib/wine/wine64 SETUP_WINE=/usr/lib/wine/wine64
    mkdir -p "$HOME"
    trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
    timeout 300 "$WINELOADER" wineboot -i >/dev/null 2>&1
    timeout 120 wineserver -w
    # The user folders are links to $HOME; the tests want real folders.
    find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l | while read -r link; do
        rm "$link"
        mkdir -p "$link"
    done
    local key='HKCU\Software\Wine'
    "$WINELOADER" reg add "$key" /v Version /d win10 /f >/dev/null 2>&1
    "$WINELOADER" reg add "$key\\Explorer" /v Desktop /d Default /f >/dev/null 2>&1
    "$WINELOADER" reg add "$key\\Explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null 2>&1
    timeout 120 wineserver -w
    # Keep Wine's services up for the whole run, so that no test's Wine
    # leaves a background process holding ctest's output open.
    wineserver -p
    timeout 120 "$WINELOADER" wineboot </dev/null >/dev/null 2>&1
}

stage_test() {
    [[ -n "${WINEPREFIX:-}" ]] || prepare_wine
    timeout --kill-after=30 1800 \
        ctest --test-dir "$windows_build" --output-on-failure -j "$jobs" --timeout 300
}

stage_end_to_end() {
    [[ -n "${WINEPREFIX:-}" ]] || prepare_wine
    timeout --kill-after=30 900 \
        ctest --test-dir "$setup_build" -R ManagerEndToEnd --output-on-failure --timeout 300
}

stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(qt build test media end-to-end)
for stage in "${stages[@]}"; do
    start=$(date +%s)
    echo "--- windows manager: $stage"
    "stage_${stage//-/_}"
    echo "--- windows manager: $stage took $(( $(date +%s) - start )) s"
done
