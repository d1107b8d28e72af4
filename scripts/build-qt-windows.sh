#!/usr/bin/env bash
# Builds Qt (qtbase: Core, Gui, Widgets, Test, the windows platform plugin
# and the offscreen one for the tests) as static libraries for 64-bit
# Windows, optimised for size, from the source of the Qt that Debian ships
# for this machine, and installs it into a cache folder outside the work
# tree. An install whose version and flags match is reused as it stands.
#   scripts/build-qt-windows.sh            build when needed
#   scripts/build-qt-windows.sh --prefix   print the install folder only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
version=6.4.2
cache=${CORVAN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvan}

qt_flags=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_pkg_config=OFF -DFEATURE_concurrent=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF -DFEATURE_testlib=ON -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF
    # Without INPUT_opengl=no dynamic OpenGL stays on.
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
    # With direct2d off, directwrite3 fails to link in this version.
    -DFEATURE_directwrite3=OFF
    # The source tarball carries no wintab.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
    # Widgets, dialogs and document formats the manager does not use.
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF -DFEATURE_dial=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_toolbox=OFF
    -DFEATURE_keysequenceedit=OFF -DFEATURE_splashscreen=OFF -DFEATURE_commandlinkbutton=OFF
    -DFEATURE_columnview=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_scroller=OFF
    -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_wizard=OFF -DFEATURE_errormessage=OFF
    -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_pdf=OFF -DFEATURE_textbrowser=OFF
    -DFEATURE_progressdialog=OFF -DFEATURE_listwidget=OFF
    -DFEATURE_jalalicalendar=OFF -DFEATURE_islamiccivilcalendar=OFF -DFEATURE_itemmodeltester=OFF
    # A small interface gains nothing from -O2 over -Os; -Os compiles faster
    # and gives a smaller program.
    -DFEATURE_optimize_size=ON
)
# Parts of qtbase that a static build for Windows compiles although nothing
# here uses them: the minimal platform plugin and the frame-buffer and
# device-discovery support (for Linux consoles).
unused_subdirectories=(
    src/plugins/platforms/CMakeLists.txt:minimal
    src/platformsupport/CMakeLists.txt:devicediscovery
    src/platformsupport/CMakeLists.txt:fbconvenience
)
stamp=$( { printf '%s\n' "$version" "${qt_flags[@]}" "${unused_subdirectories[@]}"; cat "$toolchain"; } \
    | sha256sum | cut -c1-12)
prefix="$cache/qt-$version-mingw64-static-$stamp"

if [[ "${1:-}" == --prefix ]]; then
    echo "$prefix"
    exit 0
fi
if [[ -f "$prefix/.complete" ]]; then
    echo "Qt for Windows: $prefix (cached)"
    exit 0
fi

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [[ "$host_version" != "$version"* ]]; then
    echo "the host Qt ($host_version) is not $version; the Windows Qt must match it" >&2
    exit 1
fi

work="$cache/qt-$version-work"
mkdir -p "$work"
source_dir="$work/qtbase-everywhere-src-$version"
if [[ ! -d "$source_dir" ]]; then
    # A private apt configuration with one deb-src line, so that the
    # machine's own apt sources stay as they are.
    apt_dir="$work/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        > "$apt_dir/sources.list"
    apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    apt-get "${apt_opts[@]}" update -qq
    (cd "$work" && apt-get "${apt_opts[@]}" source --download-only -qq "qt6-base=$host_version")
    tar -C "$work" -xf "$work"/qt6-base_"$version"*.orig.tar.xz
fi
for entry in "${unused_subdirectories[@]}"; do
    # Deleting the line again changes nothing, so a reused source stays right.
    sed -i "/^ *add_subdirectory(${entry#*:})\$/d" "$source_dir/${entry%%:*}"
done

build_dir="$work/build"
# A build folder left by a build that was cut short keeps the flags it was
# configured with; start afresh.
rm -rf "$build_dir"
launcher=()
command -v ccache >/dev/null && launcher=(-DQT_USE_CCACHE=ON)
start=$(date +%s)
cmake -G Ninja -S "$source_dir" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${launcher[@]}" "${qt_flags[@]}" >"$work/configure.log"
cmake --build "$build_dir" --parallel "$(nproc)" >"$work/build.log"
cmake --install "$build_dir" >/dev/null
# The build tree is mostly precompiled headers; the install is all we keep.
rm -rf "$build_dir"
touch "$prefix/.complete"
echo "Qt for Windows built in $(( $(date +%s) - start )) s: $prefix"
