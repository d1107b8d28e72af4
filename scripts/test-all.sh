#!/usr/bin/env bash
# Sets up and runs every test: installs what the build needs, builds the
# plain configuration and runs its tests, then builds again under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests again,
# runs the thread tests under ThreadSanitizer, builds the manager for
# Windows (with Qt for Windows, built once into a cache folder) and runs its
# tests and its end-to-end install under Wine, and the setup program's tests
# under Wine. Each stage's time is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Paths relative to the tree, so that a fresh clone elsewhere still finds
# its objects in the compiler cache.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

# Runs one stage and prints how long it took.
stage() {
    local name=$1 start
    shift
    start=$(date +%s)
    echo "=== $name"
    "$@"
    echo "=== $name: $(( $(date +%s) - start )) s"
}

run_pass() {
    local name=$1
    stage "build: $name" bash scripts/build.sh "$name"
    stage "tests: $name" ctest --test-dir "build/$name" --output-on-failure -j "$jobs" --timeout 300
}

stage "install dependencies" bash scripts/install-deps.sh

run_pass plain
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_pass sanitize

# Only the model and thread tests run under ThreadSanitizer.
stage "build: thread" env BUILD_TARGETS="corvan_model_tests corvan_thread_tests" bash scripts/build.sh thread
stage "tests: thread (tests labelled threads)" \
    env TSAN_OPTIONS="halt_on_error=1 suppressions=$root/controller/tests/tsan.supp" \
    ctest --test-dir build/thread -L threads --output-on-failure -j "$jobs" --timeout 300

# The manager for Windows; the setup media below then carry it.
stage "windows" bash scripts/test-windows.sh
export SETUP_MANAGER_PROGRAM=$root/build/windows/manager/CORVANRaidSetup.exe

if [[ -f setup/tests/run-wine-tests.sh ]]; then
    stage "setup program under Wine" bash setup/tests/run-wine-tests.sh
fi
echo "=== all tests passed"
