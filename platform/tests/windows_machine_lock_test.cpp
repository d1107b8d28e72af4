// The machine-wide drive lock on Windows: another process holding it keeps
// the library off the drives until it ends, however it ends.
#include <gtest/gtest.h>

#include <thread>

#include "drive_lock.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "machine_lock.h"
#include "machine_lock_fixture.h"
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

using MachineLockTest = test::MachineLockFixture;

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
    test::ExpectThreadsTakeTurns(*lock);
}

// The manager's own lock lives in the global namespace, which a name with
// any other prefix would miss.
TEST(SystemMachineLock, CanBeTakenAndGivenBack) {
    const auto lock = MakeSystemMachineLock();
    ASSERT_TRUE(lock->acquire());
    lock->release();
    const HANDLE global = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\CORVAN_DriveAccess");
    EXPECT_NE(global, nullptr);
    if (global) ::CloseHandle(global);
}

}  // namespace
}  // namespace corvan
