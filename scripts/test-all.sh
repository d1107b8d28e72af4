#!/usr/bin/env bash
# Sets up and runs every test: installs what the build needs, builds the
# programs and the benchmarks plainly and runs the benchmarks, builds the
# tree under AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test there, runs the thread tests under ThreadSanitizer, runs the setup
# program's tests under Wine, and builds the manager for Windows (with Qt
# for Windows, built once into a cache folder) and runs its tests and its
# end-to-end install under Wine. Each stage's time is printed.
#
# When Qt for Windows is not in its cache yet, it builds in the background
# from the thread stage on, at the lowest priority: the build in front takes
# the processors, and Qt takes what the setup program's tests leave idle
# while they wait on Wine.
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

stage "install dependencies" bash scripts/install-deps.sh

qt_log=$root/build/qt-windows.log
qt_job=""

# Starts building Qt for Windows in the background when it is not in its
# cache yet.
start_qt_in_background() {
    [[ -f "$(bash scripts/build-qt-windows.sh --prefix)/.complete" ]] && return
    mkdir -p build
    echo "=== Qt for Windows: building in the background (log: $qt_log)"
    # A process group of its own, so that a failed stage ends the whole
    # build; not a session of its own, which the scheduler would share the
    # processors with as with another user's, whatever its priority.
    set -m
    nice -n 19 bash scripts/build-qt-windows.sh >"$qt_log" 2>&1 &
    qt_job=$!
    set +m
    trap 'kill -- "-$qt_job" 2>/dev/null || true' EXIT
}

# Waits for the background build of Qt for Windows.
wait_for_qt() {
    [[ -z $qt_job ]] && return
    if ! wait "$qt_job"; then
        cat "$qt_log"
        echo "Qt for Windows failed to build" >&2
        return 1
    fi
    tail -n 1 "$qt_log"
}

# The plain tree: the programs and the benchmarks, which measure only
# there and run only there. Every test runs once, in the tree built under
# AddressSanitizer and UndefinedBehaviorSanitizer, where a plain build of
# the same tests would find nothing more.
stage "build: plain (programs and benchmarks)" \
    env BUILD_TARGETS="CORVANRaidSetup corvan-emu scan_bench monitor_bench startup_stop_bench" \
    bash scripts/build.sh plain
stage "benchmarks: plain" ctest --test-dir build/plain -L benchmark --output-on-failure --timeout 300
stage "build: sanitize" bash scripts/build.sh sanitize -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
stage "tests: sanitize (every test)" \
    env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 300

# Not earlier: beside the test stages above its compilers' memory and disk
# traffic slowed the tests more than it gained.
start_qt_in_background

# Only the model and thread tests run under ThreadSanitizer.
stage "build: thread" env BUILD_TARGETS="corvan_model_tests corvan_thread_tests" bash scripts/build.sh thread
stage "tests: thread (tests labelled threads)" \
    env TSAN_OPTIONS="halt_on_error=1 suppressions=$root/controller/tests/tsan.supp" \
    ctest --test-dir build/thread -L threads --output-on-failure -j "$jobs" --timeout 300

# The setup program's own tests run it with stand-ins for the manager, so
# they need nothing of the Windows build below.
stage "setup program under Wine" bash setup/tests/run-wine-tests.sh

# The manager for Windows, and the setup media that carry it.
stage "Qt for Windows (the rest of the background build)" wait_for_qt
stage "windows" bash scripts/test-windows.sh
echo "=== all tests passed"
