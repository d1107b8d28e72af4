// The monitor's answer to a stop request, the GUI thread's longest wait to
// copy the model's records or read a rebuild percentage during a scan, and
// the CPU time of one idle monitor cycle. (The manager's answer to a stop
// request during its start-up scan: manager/bench.)
//
// The drive set is sixteen emulated drives: two controllers presenting one
// drive each and fourteen plain disks, so that a change of the drives leads
// to a full enumeration. The library's reply sleeps are skipped unless a
// case says otherwise.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

#include "corvan_wire.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "sixteen_drives.h"
#include "worker_threads.h"

namespace {

using Clock = std::chrono::steady_clock;

void NoSleep(unsigned) {}

// The model over the library over the sixteen drives, enumerated once.
class Session {
public:
    explicit Session(RaidLibrary& library = CorvanLibrary(), corvan::SleepHook sleep = NoSleep)
        : backend_(SixteenDrives()) {
        corvan::ResetLibraryState();
        corvan::SetSleepHook(sleep);
        corvan::SetDriveBackend(&backend_);
        g_RaidAPI.setLibrary(library);
        g_RaidAPI.setShowAtStart(1);
        g_RaidAPI.setConfiguring(0);
        g_RaidAPI.setCommandSignature(corvan::wire::kSignatureWord);
        g_RaidAPI.enumerateControllers();
    }
    ~Session() {
        g_RaidAPI.setLibrary(CorvanLibrary());
        corvan::SetDriveBackend(nullptr);
        corvan::SetSleepHook(nullptr);
    }
    // The next enumeration scans all sixteen drives, as after a change.
    static void changeDrives() { corvan::Library().changedFlag = 1; }

private:
    emu::EmulatedBackend backend_;
};

// The library as after a change of the drives in every cycle, with word of
// each enumeration that starts.
class WatchedLibrary : public CorvanForwardingLibrary {
public:
    std::counting_semaphore<1 << 20> enumerationStarted{0};

    bool DetectHardwareChange() override {
        CorvanForwardingLibrary::DetectHardwareChange();
        Session::changeDrives();
        return true;
    }
    int32_t EnumerateControllers(corvan::CONTROLLER_INFO out[4]) override {
        enumerationStarted.release();
        return CorvanForwardingLibrary::EnumerateControllers(out);
    }
};

// A monitor that goes from one cycle to the next without sleeping.
class RestlessMonitor : public StateMonitorThread {
protected:
    bool pause(int) override { return !stopRequested(); }
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// From requestStop to the end of the thread while it sleeps its 6 seconds.
void BM_StopWhileSleeping(benchmark::State& state) {
    Session session;
    for (auto _ : state) {
        StateMonitorThread monitor;
        monitor.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // into its first sleep
        const auto start = Clock::now();
        monitor.requestStop();
        monitor.wait();
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
}
BENCHMARK(BM_StopWhileSleeping)->UseManualTime()->Unit(benchmark::kMillisecond);

// From requestStop to the end of the thread while it enumerates the sixteen
// drives after a drive change.
void BM_StopDuringEnumeration(benchmark::State& state) {
    WatchedLibrary library;
    Session session(library);
    for (auto _ : state) {
        RestlessMonitor monitor;
        monitor.start();
        library.enumerationStarted.acquire();
        const auto start = Clock::now();
        monitor.requestStop();
        monitor.wait();
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
    }
}
BENCHMARK(BM_StopDuringEnumeration)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with the library's real reply sleeps (each plain disk costs 30 ms
// per exchange, a scan of the sixteen drives about a second), the stop
// requested at points spread over the whole scan. The goal: the monitor ends
// within 100 ms plus the one exchange in progress.
void BM_StopDuringEnumerationWithReplySleeps(benchmark::State& state) {
    constexpr int kStepMs = 80;     // between the stop points of two iterations
    constexpr int kScanMs = 1300;   // longer than one scan: every point of it is reached
    WatchedLibrary library;
    Session session(library, nullptr);
    double longestMs = 0;
    int point = 0;
    for (auto _ : state) {
        while (library.enumerationStarted.try_acquire()) {
        }  // left over from the monitor before
        RestlessMonitor monitor;
        monitor.start();
        library.enumerationStarted.acquire();
        std::this_thread::sleep_for(std::chrono::milliseconds(point++ * kStepMs % kScanMs));
        const auto start = Clock::now();
        monitor.requestStop();
        monitor.wait();
        const double stopMs = millisecondsSince(start);
        longestMs = std::max(longestMs, stopMs);
        state.SetIterationTime(stopMs / 1000.0);
    }
    state.counters["longest_stop_ms"] = longestMs;
}
BENCHMARK(BM_StopDuringEnumerationWithReplySleeps)->UseManualTime()->Iterations(17)->Unit(benchmark::kMillisecond);

// The longest time the GUI thread waits to copy the records, and to read a
// set's rebuild percentage, while the monitor enumerates the sixteen
// drives. The reads come a little apart, as the window's do, so that the
// figure is the wait for the lock and not the reader's own time slice
// running out on a busy machine.
void measureLongestCopyWait(benchmark::State& state) {
    double longestMs = 0;
    double longestPercentMs = 0;
    for (auto _ : state) {
        Session::changeDrives();
        std::atomic<bool> done = false;
        std::thread monitor([&] {
            g_RaidAPI.enumerateControllers();
            done = true;
        });
        CONTROLLER_RECORD records[4];
        while (!done) {
            auto start = Clock::now();
            g_RaidAPI.copyRecords(records);
            longestMs = std::max(longestMs, millisecondsSince(start));
            start = Clock::now();
            benchmark::DoNotOptimize(g_RaidAPI.rebuildPercent(0, 0));
            longestPercentMs = std::max(longestPercentMs, millisecondsSince(start));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        monitor.join();
    }
    state.counters["longest_wait_ms"] = longestMs;
    state.counters["longest_rebuild_percent_wait_ms"] = longestPercentMs;
}

void BM_LongestAccessWaitDuringEnumeration(benchmark::State& state) {
    Session session;
    measureLongestCopyWait(state);
}
BENCHMARK(BM_LongestAccessWaitDuringEnumeration)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with the controllers' real reply sleeps, so that the scan takes
// as long as on real drives (goal: either longest wait under 5 ms).
void BM_LongestCopyWaitDuringScanWithReplySleeps(benchmark::State& state) {
    Session session(CorvanLibrary(), nullptr);
    measureLongestCopyWait(state);
}
BENCHMARK(BM_LongestCopyWaitDuringScanWithReplySleeps)->UseRealTime()->Unit(benchmark::kMillisecond);

// CPU time of one monitor cycle in which nothing changed, with the drive
// I/O of the change detection and the polls over the emulated drives.
void BM_IdleCycle(benchmark::State& state) {
    Session session;
    RestlessMonitor monitor;
    for (auto _ : state)
        benchmark::DoNotOptimize(monitor.runCycle());
}
BENCHMARK(BM_IdleCycle)->Unit(benchmark::kMicrosecond);

// The same cycle with a library that does no I/O: the monitor's and the
// model's own cost apart from the drive I/O.
class QuietLibrary : public CorvanForwardingLibrary {
public:
    bool DetectHardwareChange() override { return false; }
    bool PollControllerEvents(int, int32_t*) override { return false; }
};

void BM_IdleCycleWithoutDriveIo(benchmark::State& state) {
    QuietLibrary library;
    Session session(library);
    RestlessMonitor monitor;
    for (auto _ : state)
        benchmark::DoNotOptimize(monitor.runCycle());
}
BENCHMARK(BM_IdleCycleWithoutDriveIo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
