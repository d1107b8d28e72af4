// The machine-wide drive lock on Windows: another process holding it keeps
// the library off the drives until it ends, however it ends.
#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>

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

    testing::internal::CaptureStderr();
    EXPECT_EQ(EnumerateControllers(nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is still taken"), std::string::npos);

    holder.kill();  // the mutex is handed on as abandoned
    EXPECT_EQ(EnumerateControllers(nullptr), 1);
}

TEST_F(MachineLockTest, ThreadsOfOneProcessTakeTurns) {
    const auto lock = MakeNamedMutexMachineLock(LockName(), kShortWaitMs);
    test::ExpectThreadsTakeTurns(*lock);
}

// A mutex of that name that someone made before: a manager of another user,
// which may grant no more than waiting on it, or a service that lets the
// system alone use it. A lock that cannot be had says so.
struct MadeBeforeCase {
    const char* name;
    const wchar_t* security;  // of the mutex made first; null when none was
    bool held;
    const char* report;  // on standard error; empty for none
};

void PrintTo(const MadeBeforeCase& c, std::ostream* os) { *os << c.name; }

class MadeBefore : public MachineLockTest, public ::testing::WithParamInterface<MadeBeforeCase> {};

TEST_P(MadeBefore, TheLockWaitsOnItWheneverItMayAndSaysSoWhenItMayNot) {
    const MadeBeforeCase& c = GetParam();
    HANDLE earlier = nullptr;
    if (c.security) {
        SECURITY_ATTRIBUTES access{sizeof access, nullptr, FALSE};
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.security, SDDL_REVISION_1,
                                                                           &access.lpSecurityDescriptor, nullptr));
        earlier = ::CreateMutexW(&access, FALSE, WideFromUtf8(LockName()).c_str());
        ::LocalFree(access.lpSecurityDescriptor);
        ASSERT_NE(earlier, nullptr);
    }
    testing::internal::CaptureStderr();
    const auto lock = MakeNamedMutexMachineLock(LockName(), kShortWaitMs);
    const bool held = lock->acquire();
    if (held) lock->release();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(held, c.held);
    if (*c.report)
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
    else
        EXPECT_EQ(report, "");
    if (held) test::ExpectThreadsTakeTurns(*lock);
    if (earlier) ::CloseHandle(earlier);
}

INSTANTIATE_TEST_SUITE_P(
    MachineLock, MadeBefore,
    ::testing::Values(MadeBeforeCase{"NoneYet", nullptr, true, ""},
                      MadeBeforeCase{"OpenForWaitingAlone", L"D:(A;;0x00100000;;;WD)", true, ""},
                      MadeBeforeCase{"ForTheSystemAlone", L"O:SYD:(A;;GA;;;SY)", false, "cannot open"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the access list of the mutex grants the users who logged on.
ACCESS_MASK RightsOfLoggedOnUsers(HANDLE mutex) {
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    if (::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access, nullptr,
                          &security) != ERROR_SUCCESS)
        return 0;
    ACCESS_MASK rights = access ? 0 : GENERIC_ALL;  // no list at all grants everything
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID loggedOn = nullptr;
    ::AllocateAndInitializeSid(&ntAuthority, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, &loggedOn);
    for (DWORD i = 0; access && i < access->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        if (::GetAce(access, i, reinterpret_cast<void**>(&entry)) && entry->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ::EqualSid(&entry->SidStart, loggedOn))
            rights |= entry->Mask;
    }
    ::FreeSid(loggedOn);
    ::LocalFree(security);
    return rights;
}

// A manager that is not elevated, in another session, must be able to wait
// on the mutex that the first manager made; nobody but the system and the
// administrators may change who may.
TEST(MachineLockSecurity, EveryUserWhoLoggedOnMayWaitOnTheMutexButNotChangeIt) {
    const auto lock = MakeNamedMutexMachineLock(LockName(), kShortWaitMs);
    const HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, WideFromUtf8(LockName()).c_str());
    ASSERT_NE(mutex, nullptr);
    const ACCESS_MASK rights = RightsOfLoggedOnUsers(mutex);
    ::CloseHandle(mutex);
    EXPECT_EQ(rights & SYNCHRONIZE, static_cast<ACCESS_MASK>(SYNCHRONIZE));
    EXPECT_EQ(rights & (WRITE_DAC | WRITE_OWNER | GENERIC_ALL), 0u);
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
