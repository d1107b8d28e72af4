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

case "$name" in
    plain)    flags="" ;;
    sanitize) flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" ;;
    thread)   flags="-fsanitize=thread -fno-omit-frame-pointer" ;;
    *) echo "unknown configuration: $name" >&2; exit 2 ;;
esac

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$root" -B "$root/build/$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" \
    "${launcher[@]}" "$@" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$root/build/$name" -j "${JOBS:-$(nproc)}" "${targets[@]}"
