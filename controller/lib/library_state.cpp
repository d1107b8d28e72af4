#include "library_state.h"

#include <chrono>
#include <thread>

namespace corvan {

namespace {
LibraryState g_state;
SleepHook g_sleepHook = nullptr;
}  // namespace

LibraryState& Library() { return g_state; }

void ResetLibraryState() { g_state = LibraryState{}; }

void SetSleepHook(SleepHook hook) { g_sleepHook = hook; }

void LibrarySleep(unsigned milliseconds) {
    if (g_sleepHook)
        g_sleepHook(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace corvan
