// Instance control on Linux: the single-instance lock, the hand-over of a
// second start to the running manager, and where their files live.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "instance.h"
#include "instance_linux.h"
#include "temp_dir.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* kName = "Arvo_Ferrant";
constexpr const char* kTitle = "Ferrant Manager";

// The count includes the descriptor that the iteration itself uses. That one is there in each
// call, so counts can be compared with each other but not taken as absolute.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Runs the helper program with `args`; its id, and a pipe from its stdout.
struct Child {
    // Both stay -1 when no pipe could be made. Otherwise ExitCode must be called once, to collect
    // the process and close the pipe.
    pid_t pid = -1;
    int output = -1;
};

Child Start(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return {};
    // Goes in before the pointers are collected, because inserting moves the strings. It becomes
    // argv[0], the program to run.
    args.insert(args.begin(), CORVAN_SECOND_START_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child leaves through _exit if the program can't be started, so it never runs on as a
    // second copy of the tests; 127 is then its exit code.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its writing end, so reading reaches the end of the stream once the
    // child is gone.
    return {pid, out[0]};
}

// Waits for the child to end, however long that takes. A child killed by a signal has no exit code
// and gives -1.
int ExitCode(const Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // Copied at once, since the text that getenv points to may change with the next setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was unset before is unset again, which is not the same as setting it to an
    // empty text.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

class Instance : public ::testing::Test {
protected:
    // The lock belongs to the process, not to the fixture, so one left over would make the next
    // test's first attempt fail.
    void TearDown() override { CloseSingleInstanceMutex(); }

    // The folders are declared before the variables that point to them. Members are destroyed in
    // reverse, so the environment is restored before the folders go.
    TempDir runtime;
    TempDir tmp;
    ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    ScopedVariable tmpVariable{"TMPDIR", tmp.path().c_str()};
    // Unset, so that the logon session the tests happen to run in has no influence on them.
    ScopedVariable sessionVariable{"XDG_SESSION_ID", nullptr};
};

TEST_F(Instance, SecondLockIsRefusedAndKeepsNothingOpen) {
    ASSERT_TRUE(CreateSingleInstanceMutex(kName));
    // Counted while the first lock is held, so that only what the refused attempt leaves open can
    // change the number.
    const int open = OpenDescriptors();
    EXPECT_FALSE(CreateSingleInstanceMutex(kName));
    EXPECT_EQ(OpenDescriptors(), open);
    // A lock under another name is independent of the one that was refused.
    EXPECT_TRUE(CreateSingleInstanceMutex("Another_Name"));

    CloseSingleInstanceMutex();
    EXPECT_TRUE(CreateSingleInstanceMutex(kName));
}

// The same name can be locked in session 4 while session 3 has it. The last attempt shows that
// within one session it is still refused.
TEST_F(Instance, LogonSessionsHaveTheirOwnLock) {
    ::setenv("XDG_SESSION_ID", "3", 1);
    ASSERT_TRUE(CreateSingleInstanceMutex(kName));
    ::setenv("XDG_SESSION_ID", "4", 1);
    EXPECT_TRUE(CreateSingleInstanceMutex(kName));
    EXPECT_FALSE(CreateSingleInstanceMutex(kName));
}

TEST_F(Instance, KilledInstanceGivesUpTheLock) {
    const Child holder = Start({"hold", kName});
    char held = 0;
    // The read blocks until the helper reports, so the attempt below can't come before the helper
    // has the lock.
    ASSERT_EQ(::read(holder.output, &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_FALSE(CreateSingleInstanceMutex(kName));

    ::kill(holder.pid, SIGKILL);
    // Waits until the killed process is really gone; its files are closed by then, and the lock
    // with them.
    ExitCode(holder);
    EXPECT_TRUE(CreateSingleInstanceMutex(kName));
}

TEST_F(Instance, SecondStartIsRefusedAndTheRunningManagerIsShown) {
    ASSERT_TRUE(CreateSingleInstanceMutex(kName));
    // Atomic, because the handler may run on the listener's thread while the test reads it.
    std::atomic<uint32_t> shown{0};
    ActivationListener listener(kTitle, [&](uint32_t message) {
        // Slow on purpose: the second start must wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shown = message;
    });
    ASSERT_TRUE(listener.listening());

    // Exit code 1 is the helper's answer for a refused start; FirstStartTakesTheLock shows 0 for
    // one that may go on.
    EXPECT_EQ(ExitCode(Start({"start", kName, kTitle})), 1);
    // Read right after the helper ended. Had the helper not waited for the slow handler, this
    // would still be 0.
    EXPECT_EQ(shown.load(), kShowManagerMessage) << "handled before the second start ended";
}

TEST_F(Instance, FirstStartTakesTheLock) {
    EXPECT_EQ(ExitCode(Start({"start", kName, kTitle})), 0);
}

// The socket is a file, which closing a descriptor doesn't remove; the listener has to delete it
// when it ends.
TEST_F(Instance, ListenerGoneLeavesNoSocket) {
    const std::string socket = linux_instance::SessionFile(kTitle, ".sock");
    {
        ActivationListener listener(kTitle, [](uint32_t) {});
        ASSERT_TRUE(listener.listening());
        EXPECT_TRUE(fs::exists(socket));
    }
    EXPECT_FALSE(fs::exists(socket));
}

struct SilentCase {
    const char* name;
    bool listening;  // a socket that takes connections but never answers
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

// Takes the folders and variables from Instance, so the socket lies in a directory of this test
// alone.
class NobodyAnswers : public Instance, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(NobodyAnswers, ActivationGivesUp) {
    int fd = -1;
    if (GetParam().listening) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = linux_instance::SessionFile(kTitle, ".sock");
        // One byte less than the field is copied; the structure starts as zeros, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Nothing ever calls accept. The system still completes connections from its queue, so the
        // caller gets through and then waits for an answer that doesn't come.
        ASSERT_EQ(::listen(fd, 1), 0);
    }
    ActivateRunningInstance(kTitle, 100);  // returns: the test would hang otherwise
    if (fd >= 0) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, NobodyAnswers,
                         ::testing::Values(SilentCase{"NoManager", false}, SilentCase{"HungManager", true}),
                         [](const auto& info) { return info.param.name; });

// --- Where the files live -------------------------------------------------------------

struct DirectoryCase {
    const char* name;
    std::function<void(const fs::path& runtime)> prepare;  // sets XDG_RUNTIME_DIR
    // True when the runtime directory must be taken, false when the folder under TMPDIR must serve
    // instead.
    bool runtimeUsed;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class SessionDirectory : public Instance, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(SessionDirectory, IsPrivateToTheUser) {
    // Runs after the fixture has set its variables, so a case changes only what it is about.
    GetParam().prepare(runtime.path());
    // For user 1000 this is "corvan-1000" under TMPDIR; the number keeps users who share that
    // folder apart.
    const std::string fallback = (tmp.path() / ("corvan-" + std::to_string(::geteuid()))).string();
    const std::string dir = linux_instance::SessionDirectory();
    EXPECT_EQ(dir, GetParam().runtimeUsed ? runtime.path().string() : fallback);
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link to a private folder would not pass for
    // one.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    // The mask drops the file type and leaves the permissions: everything for the owner, nothing
    // for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The first case leaves the fixture's folder as it is. The others open it to reading by everyone,
// name it by a relative path or unset the variable, and each must lead to the fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionDirectory,
    ::testing::Values(
        DirectoryCase{"RuntimeDirectory", [](const fs::path&) {}, true},
        DirectoryCase{"RuntimeDirectoryOpenToOthers", [](const fs::path& p) { ::chmod(p.c_str(), 0755); }, false},
        DirectoryCase{"RelativeRuntimeDirectory", [](const fs::path&) { ::setenv("XDG_RUNTIME_DIR", "run", 1); },
                      false},
        DirectoryCase{"NoRuntimeDirectory", [](const fs::path&) { ::unsetenv("XDG_RUNTIME_DIR"); }, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(Instance, FallbackTakenByOthersIsNotUsed) {
    ::unsetenv("XDG_RUNTIME_DIR");
    const fs::path fallback = tmp.path() / ("corvan-" + std::to_string(::geteuid()));
    // Made first and opened up by chmod after that, since the umask would take rights away from a
    // mode given at creation.
    fs::create_directory(fallback);
    ::chmod(fallback.c_str(), 0777);
    // A fallback that others can write to is refused outright, and there is no third place to go.
    EXPECT_EQ(linux_instance::SessionDirectory(), "");
    // Without a directory there can be no lock file, and the start is then allowed, not blocked.
    EXPECT_TRUE(CreateSingleInstanceMutex(kName)) << "nothing proves that another manager runs";
}

struct NameCase {
    const char* text;
    const char* fileName;
};

class SafeFileName : public ::testing::TestWithParam<NameCase> {};

// The result is used as part of a file name, so it must hold no separator and must not be empty.
TEST_P(SafeFileName, KeepsThePathInItsDirectory) {
    EXPECT_EQ(linux_instance::SafeFileName(GetParam().text), GetParam().fileName);
}

// In "../etc/x" both slashes become underscores, giving ".._etc_x", and one more goes in front so
// that the name doesn't begin with a dot. Blanks and line breaks are replaced as well, and an
// empty text becomes "_".
INSTANTIATE_TEST_SUITE_P(Cases, SafeFileName,
                         ::testing::Values(NameCase{"Arvo_Ferrant", "Arvo_Ferrant"},
                                           NameCase{"Ferrant Manager", "Ferrant_Manager"},
                                           NameCase{"../etc/x", "_.._etc_x"}, NameCase{"", "_"},
                                           NameCase{"a\nb", "a_b"}));

// --- Taskbar -------------------------------------------------------------------------------

TEST(Taskbar, IsWhatTheInstalledProbeSays) {
    // Without a probe the answer is no. The test ends by taking its own probe out again, since the
    // setting outlives it.
    SetTaskbarProbe(nullptr);
    EXPECT_FALSE(IsTaskbarPresent());
    SetTaskbarProbe([] { return true; });
    EXPECT_TRUE(IsTaskbarPresent());
    SetTaskbarProbe(nullptr);
}

// A listening socket at `path` for the life of the object.
class ScopedSocket {
public:
    // bind is what makes the file at the path appear; closing the descriptor does not delete it.
    explicit ScopedSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~ScopedSocket() { ::close(fd_); }
    ScopedSocket(const ScopedSocket&) = delete;
    ScopedSocket& operator=(const ScopedSocket&) = delete;

private:
    int fd_;
};

// Without a session bus the bus library would launch one when the manager
// looks for the notification area; the address then names no bus instead.
TEST(DesktopSession, LeavesNoBusToBeLaunched) {
    struct Case {
        const char* what;
        const char* address;
        bool sessionSocket;
        const char* expected;  // null: still unset
    };
    const Case cases[] = {
        {"a given address is kept", "unix:path=/nowhere", false, "unix:path=/nowhere"},
        {"the session's own bus socket is left to be found", nullptr, true, nullptr},
        {"no bus at all", nullptr, false, "disabled:"},
        {"an empty address names no bus", "", false, "disabled:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the socket of an earlier case is not found by a later one.
        TempDir runtime;
        std::optional<ScopedSocket> bus;
        // "bus" in the runtime directory is where a session bus has its socket by convention.
        if (c.sessionSocket) bus.emplace(runtime.file("bus"));
        ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.path().c_str()};
        // Also undoes what PrepareDesktopSession does to the variable, so each case starts from
        // its own address.
        ScopedVariable addressVariable{"DBUS_SESSION_BUS_ADDRESS", c.address};
        PrepareDesktopSession();
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Null stands for a variable that is unset, which a string comparison with an empty text
        // would not express.
        if (c.expected)
            EXPECT_STREQ(address, c.expected);
        else
            EXPECT_EQ(address, nullptr);
    }
}

}  // namespace
}  // namespace corvan
