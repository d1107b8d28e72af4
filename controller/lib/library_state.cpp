/*
 * Keeps the library's one state object, a stop flag that can be set across threads, and a
 * replaceable sleep.
 */
#include "library_state.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace corvan {

namespace {
LibraryState g_state;
SleepHook g_sleepHook = nullptr;
std::atomic<bool> g_stop{false};  // written by another thread than the one it stops
}  // namespace

LibraryState& Library() { return g_state; }

void ResetLibraryState() {
    // Only the state and the stop word are reset; an installed sleep hook stays until SetSleepHook
    // changes it.
    g_state = LibraryState{};
    g_stop = false;
}

void SetLibraryStop(bool stop) { g_stop = stop; }

bool LibraryStopRequested() { return g_stop; }

void SetSleepHook(SleepHook hook) { g_sleepHook = hook; }

void LibrarySleep(unsigned milliseconds) {
    if (g_sleepHook)
        g_sleepHook(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace corvan
