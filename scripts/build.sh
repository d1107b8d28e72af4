#!/usr/bin/env bash
# Configures and builds one configuration of the native tree.
#   scripts/build.sh NAME [extra cmake arguments...]
# NAME is plain, sanitize or thread; the build lands in build/NAME.
# BUILD_TARGETS may name the targets to build (default: all); JOBS the
# number of parallel jobs (default: one per processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?configuration name}
shift

# The plain configuration is CMake's Release build as a user makes it
# (its own flags, -O3), so that what it warns of stops this build first.
# The instrumented configurations are there to run the tests: light
# optimisation and line tables (enough for the sanitizers' stack traces)
# compile in half the time of optimised flags.
instrumented=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
case "$name" in
    plain)    flags="" type=(-DCMAKE_BUILD_TYPE=Release) ;;
    sanitize) flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
              type=("${instrumented[@]}") ;;
    thread)   flags="-fsanitize=thread -fno-omit-frame-pointer" type=("${instrumented[@]}") ;;
    *) echo "unknown configuration: $name" >&2; exit 2 ;;
esac

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The test programs use precompiled headers, which ccache caches only so.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

cmake -S "$root" -B "$root/build/$name" -G Ninja "${type[@]}" -DCMAKE_CXX_FLAGS="$flags" \
    -DCORVAN_WARNINGS_AS_ERRORS=ON "${launcher[@]}" "$@" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$root/build/$name" -j "${JOBS:-$(nproc)}" "${targets[@]}"
