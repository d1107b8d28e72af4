// The machine-wide drive lock on Windows: another process holding it keeps
// the library off the drives until it ends, however it ends.
#include <gtest/gtest.h>

#include <thread>

#include "drive_lock.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "machine_lock.h"
#include "scan.h"
#include "transport.h"
#include "windows_process.h"

namespace corvan {
namespace {

// Tests run side by side in several processes: each has a lock of its own.
std::string LockName() {
    return std::string("Local\\CORVAN_DriveAccess_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}
constexpr unsigned kShortWaitMs = 50;

emu::DriveSet OneController() {
    emu::DriveSet set;
    set.addController();
    emu::DiskSpec disk;
    disk.serial = "DISK-0";
    set.plugDisk(0, 0, disk, 0);
    return set;
}

class MachineLockTest : public ::testing::Test {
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

TEST_F(MachineLockTest, AnotherProcessHoldingItKeepsTheLibraryOffTheDrivesUntilItIsKilled) {
    const auto lock = MakeNamedMutexMachineLock(LockName(), kShortWaitMs);
    SetMachineLock(lock.get());
    test::Helper holder;
    ASSERT_TRUE(test::StartHelper(holder, {"lock", LockName()}));
    ASSERT_EQ(holder.readCharacter(), 'y');

    EXPECT_EQ(EnumerateControllers(nullptr), 0);
    EXPECT_EQ(backend.totalCounters(), emu::DriveCounters{}) << "no drive opened, read or written";

    holder.kill();  // the mutex is handed on as abandoned
    EXPECT_EQ(EnumerateControllers(nullptr), 1);
}

TEST_F(MachineLockTest, ThreadsOfOneProcessTakeTurns) {
    const auto lock = MakeNamedMutexMachineLock(LockName(), kShortWaitMs);
    ASSERT_TRUE(lock->acquire());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock->acquire(); }).join();
    EXPECT_FALSE(otherGotIt);
    lock->release();
    std::thread([&] {
        otherGotIt = lock->acquire();
        if (otherGotIt) lock->release();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

}  // namespace
}  // namespace corvan
