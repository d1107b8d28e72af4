// The library on one emulated controller, for the tests of this system's
// machine lock; the lock that a test installs is taken out again at the end.
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "drive_lock.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "transport.h"

namespace corvan::test {

inline emu::DriveSet OneController() {
    emu::DriveSet set;
    set.addController();
    emu::DiskSpec disk;
    disk.serial = "DISK-0";
    set.plugDisk(0, 0, disk, 0);
    return set;
}

class MachineLockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibraryState();
        SetCommandSignature(wire::kSignatureWord);
        SetSleepHook([](unsigned) {});
        SetDriveBackend(&backend);
    }
    void TearDown() override {
        SetMachineLock(nullptr);
        SetDriveBackend(nullptr);
        SetSleepHook(nullptr);
    }

    emu::EmulatedBackend backend{OneController()};
};

// A lock held by one thread keeps the process's other threads waiting
// until it is released.
inline void ExpectThreadsTakeTurns(MachineLock& lock) {
    ASSERT_TRUE(lock.acquire());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.acquire(); }).join();
    EXPECT_FALSE(otherGotIt);
    lock.release();
    std::thread([&] {
        otherGotIt = lock.acquire();
        if (otherGotIt) lock.release();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

}  // namespace corvan::test
