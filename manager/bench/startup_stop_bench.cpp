// How long the manager takes to end when a termination signal comes while
// its start-up scan runs: the real program on sixteen emulated drives (two
// controllers presenting one drive each and fourteen plain disks) with the
// controllers' real reply sleeps, the signals spread over the whole scan.
// The goal: under a second, as for a close request while the window is up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "signal_disposition.h"
#include "sixteen_drives.h"
#include "state_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// A folder of its own, removed with the object.
class Folder {
public:
    explicit Folder(const char* name) {
        std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// The manager on the emulated drives of `stateDir`, with an instance lock of
// its own.
pid_t startManager(const Folder& stateDir, const Folder& session) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("CORVAN_EMULATOR", stateDir.path.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", session.path.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(MANAGER_PROGRAM, MANAGER_PROGRAM, "min", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// False when the process ended before it set up its handler.
bool waitUntilItCatchesTermination(pid_t pid) {
    while (!catchesSignal(pid, SIGTERM)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// From SIGTERM to the end of the process; the signals come 0 to 1.5 s after
// the handler is in place, which covers the scan of the sixteen drives (about
// a second on an idle machine).
void BM_StopDuringStartupScanWithReplySleeps(benchmark::State& state) {
    constexpr int kStepMs = 100;
    constexpr int kSpanMs = 1600;
    Folder stateDir("startup-stop-state");
    Folder session("startup-stop-session");
    std::filesystem::permissions(session.path, std::filesystem::perms::owner_all);
    emu::StateDirectory(stateDir.path).save(SixteenDrives());
    std::vector<double> stops;
    int point = 0;
    for (auto _ : state) {
        const pid_t manager = startManager(stateDir, session);
        if (!waitUntilItCatchesTermination(manager)) {
            state.SkipWithError("the manager ended at its start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(point++ * kStepMs % kSpanMs));
        const auto start = Clock::now();
        ::kill(manager, SIGTERM);
        int status = 0;
        ::waitpid(manager, &status, 0);
        const double stopMs = millisecondsSince(start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the manager did not end in order");
            break;
        }
        stops.push_back(stopMs);
        state.SetIterationTime(stopMs / 1000.0);
    }
    if (stops.empty())
        return;
    std::sort(stops.begin(), stops.end());
    state.counters["shortest_stop_ms"] = stops.front();
    state.counters["median_stop_ms"] = stops[stops.size() / 2];
    state.counters["longest_stop_ms"] = stops.back();
}
BENCHMARK(BM_StopDuringStartupScanWithReplySleeps)->UseManualTime()->Iterations(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
