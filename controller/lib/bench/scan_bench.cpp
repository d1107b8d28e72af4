// Drive I/O and time per call of the drive scan, an idle change detection
// and one controller read, over sixteen emulated drives: one controller
// presenting two drives, thirteen plain disks and one empty drive number.
//
// The library's retry sleeps go to a hook that only adds them up, so the
// time shown is the work alone; `sleep_ms` says how long the real sleeps
// would have taken. `identifies` of the controller read (and of the scan,
// one per controller drive found and per controller read) is the check that
// the drive at the recorded path is still the controller's.
#include <benchmark/benchmark.h>

#include <string>

#include "corvan_wire.h"
#include "drive_access.h"
#include "drive_set.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "queries.h"
#include "scan.h"
#include "transport.h"

namespace {

using namespace corvan;

constexpr int kControllerDrives[] = {5, 10};
constexpr int kEmptyDrive = 15;

unsigned g_sleptMs = 0;
void CountSleep(unsigned ms) { g_sleptMs += ms; }

emu::DriveSet SixteenDrives() {
    emu::DriveSet set;
    const int controller = set.addController();
    emu::DiskSpec disk;
    for (int port = 0; port < 4; ++port) {
        disk.serial = "MEMBER" + std::to_string(port);
        set.plugDisk(controller, port, disk, emu::kNotPresented);
    }
    for (int r = 0; r < 2; ++r) {
        emu::RaidSpec mirror = emu::RaidSpec::onPorts(kLevelMirror, {2 * r, 2 * r + 1});
        mirror.driveNumber = kControllerDrives[r];
        set.createRaid(controller, mirror);
    }
    for (int n = 0; n < emu::kDriveCount; ++n) {
        if (n == kEmptyDrive || n == kControllerDrives[0] || n == kControllerDrives[1]) continue;
        disk.serial = "PLAIN" + std::to_string(n);
        set.addPlainDisk(disk, n);
    }
    return set;
}

// The library started over the sixteen drives, with one scan behind it.
class Session {
public:
    Session() : backend_(SixteenDrives()) {
        ResetLibraryState();
        SetCommandSignature(wire::kSignatureWord);
        SetSleepHook(CountSleep);
        SetDriveBackend(&backend_);
        EnumerateControllers(nullptr);
        backend_.resetCounters();
        g_sleptMs = 0;
    }
    ~Session() {
        SetDriveBackend(nullptr);
        SetSleepHook(nullptr);
    }

    // The I/O per iteration, and the sleeps it would have cost.
    void report(benchmark::State& state) {
        const emu::DriveCounters total = backend_.totalCounters();
        const auto perCall = [&](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgIterations); };
        state.counters["opens"] = perCall(total.opens);
        state.counters["reads"] = perCall(total.reads);
        state.counters["writes"] = perCall(total.writes);
        state.counters["identifies"] = perCall(total.identifies);
        state.counters["sleep_ms"] = perCall(g_sleptMs);
    }

private:
    emu::EmulatedBackend backend_;
};

void BM_EnumerateControllers(benchmark::State& state) {
    Session session;
    CONTROLLER_INFO snapshots[kMaxControllers];
    for (auto _ : state) benchmark::DoNotOptimize(EnumerateControllers(snapshots));
    session.report(state);
}
BENCHMARK(BM_EnumerateControllers)->Unit(benchmark::kMicrosecond);

void BM_IdleDetectHardwareChange(benchmark::State& state) {
    Session session;
    for (auto _ : state) benchmark::DoNotOptimize(DetectHardwareChange());
    session.report(state);
}
BENCHMARK(BM_IdleDetectHardwareChange)->Unit(benchmark::kMicrosecond);

void BM_GetControllerInfo(benchmark::State& state) {
    Session session;
    CONTROLLER_INFO info;
    for (auto _ : state) benchmark::DoNotOptimize(GetControllerInfo(0, &info));
    session.report(state);
}
BENCHMARK(BM_GetControllerInfo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
