// The machine-wide drive lock on Linux: another process holding it keeps the
// library off the drives until it ends, however it ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "drive_lock.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "machine_lock.h"
#include "scan.h"
#include "machine_lock_fixture.h"
#include "temp_dir.h"
#include "transport.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Passed to the locks that are expected to be refused, so that a failed attempt ends quickly.
constexpr unsigned kShortWaitMs = 50;

// Starts a process that takes the lock at `path` and keeps it until it is
// killed; its id once it holds the lock, -1 when it could not take it.
pid_t HoldLockInAnotherProcess(const std::string& path) {
    // The child sends one byte once its attempt is over: 1 when it holds the lock, 0 when it
    // doesn't. The parent closes its own writing end, so a child that dies early shows up as end
    // of file instead of a read that never returns.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        // Made after the fork, so the lock belongs to the child alone. The endless pause below
        // keeps it in scope until the process is killed.
        const auto lock = MakeFileMachineLock(path, 5000);
        const char held = lock->acquire() ? 1 : 0;
        if (::write(ready[1], &held, 1) != 1 || !held) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    const bool answered = ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    // The caller now has to kill this process and wait for it.
    if (answered && held == 1) return pid;
    ::waitpid(pid, nullptr, 0);
    return -1;
}

class MachineLockTest : public test::MachineLockFixture {
protected:
    TempDir dir;
    // Built from dir, which therefore has to be declared first.
    std::string lockPath = dir.file("drives.lock");
};

TEST_F(MachineLockTest, AnotherProcessHoldingItKeepsTheLibraryOffTheDrivesUntilItIsKilled) {
    const auto lock = MakeFileMachineLock(lockPath, kShortWaitMs);
    SetMachineLock(lock.get());
    const pid_t holder = HoldLockInAnotherProcess(lockPath);
    ASSERT_GT(holder, 0);

    // A scan that can't get the lock reports no controllers. The same call finds the fixture's one
    // controller after the holder is killed and reaped, so the 0 comes from the lock and not from
    // the emulated drives.
    EXPECT_EQ(EnumerateControllers(nullptr), 0);
    EXPECT_EQ(backend.totalCounters(), emu::DriveCounters{}) << "no drive opened, read or written";

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(EnumerateControllers(nullptr), 1);
}

TEST_F(MachineLockTest, ThreadsOfOneProcessTakeTurns) {
    const auto lock = MakeFileMachineLock(lockPath, kShortWaitMs);
    test::ExpectThreadsTakeTurns(*lock);
}

struct LockFileCase {
    const char* name;
    // Puts something at the lock's path before the lock is made.
    std::function<void(const std::string& path)> prepare;
    bool usable;
};

void PrintTo(const LockFileCase& c, std::ostream* os) { *os << c.name; }

class LockFile : public MachineLockTest, public ::testing::WithParamInterface<LockFileCase> {};

TEST_P(LockFile, IsUsedOnlyWhenItIsAPlainFile) {
    GetParam().prepare(lockPath);
    const auto lock = MakeFileMachineLock(lockPath, kShortWaitMs);
    const bool acquired = lock->acquire();
    EXPECT_EQ(acquired, GetParam().usable);
    if (acquired) lock->release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFile,
    ::testing::Values(
        LockFileCase{"Missing", [](const std::string&) {}, true},
        // As a lock file made by another user looks to us: readable, not writable.
        LockFileCase{"ReadOnly",
                     [](const std::string& path) {
                         // Mode 0444 binds the owner too, so opening the file for writing fails
                         // unless the tests run as root.
                         std::ofstream{path};
                         ::chmod(path.c_str(), 0444);
                     },
                     true},
        LockFileCase{"Symlink",
                     [](const std::string& path) {
                         // The target is a usable plain file, so a refusal can only be due to the
                         // link itself.
                         std::ofstream{path + ".target"};
                         fs::create_symlink(path + ".target", path);
                     },
                     false},
        LockFileCase{"Fifo", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }, false},
        LockFileCase{"Directory", [](const std::string& path) { fs::create_directory(path); }, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(MachineLockTest, NewLockFileIsReadableByEveryUser) {
    const auto lock = MakeFileMachineLock(lockPath, kShortWaitMs);
    // This mask would cut a mode of 0644 down to 0600, so the test passes only if the lock gives
    // its file the full mode regardless of the caller's mask.
    const mode_t saved = ::umask(077);
    ASSERT_TRUE(lock->acquire());
    ::umask(saved);
    // The file has to outlast the release, as its mode is read afterwards.
    lock->release();
    struct stat st {};
    ASSERT_EQ(::stat(lockPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace corvan
