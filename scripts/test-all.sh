#!/usr/bin/env bash
# Sets up and runs every test: installs what the build needs, builds the
# plain configuration and runs its tests, then builds again under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests again,
# and runs the thread tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_pass() {
    local name=$1
    echo "=== build: $name"
    bash scripts/build.sh "$name"
    echo "=== tests: $name"
    ctest --test-dir "build/$name" --output-on-failure -j "$jobs" --timeout 300
}

run_pass plain
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_pass sanitize

echo "=== build: thread"
# Only the model and thread tests run under ThreadSanitizer.
BUILD_TARGETS="corvan_model_tests corvan_thread_tests" bash scripts/build.sh thread
echo "=== tests: thread (tests labelled threads)"
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/controller/tests/tsan.supp" \
    ctest --test-dir build/thread -L threads --output-on-failure -j "$jobs" --timeout 300

if [[ -f setup/tests/run-wine-tests.sh ]]; then
    echo "=== setup program under Wine"
    bash setup/tests/run-wine-tests.sh
fi
if [[ -f scripts/test-windows.sh ]]; then
    echo "=== Windows build under Wine"
    bash scripts/test-windows.sh
fi
echo "=== all tests passed"
