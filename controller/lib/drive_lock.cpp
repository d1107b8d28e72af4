#include "drive_lock.h"

#include <atomic>

namespace corvan {

namespace {

std::atomic<MachineLock*> g_machineLock{nullptr};

// The nesting of guards in this thread, and what the outermost one got.
thread_local int t_depth = 0;
thread_local bool t_held = false;
thread_local MachineLock* t_acquiredFrom = nullptr;

}  // namespace

void SetMachineLock(MachineLock* lock) { g_machineLock.store(lock); }

DriveLock::DriveLock() {
    if (t_depth++ == 0) {
        t_acquiredFrom = g_machineLock.load();
        t_held = !t_acquiredFrom || t_acquiredFrom->acquire();
        if (!t_held) t_acquiredFrom = nullptr;
    }
    held_ = t_held;
}

DriveLock::~DriveLock() {
    if (--t_depth > 0) return;
    // Released where it was taken, even if another lock was installed since.
    if (t_acquiredFrom) t_acquiredFrom->release();
    t_acquiredFrom = nullptr;
    t_held = false;
}

}  // namespace corvan
