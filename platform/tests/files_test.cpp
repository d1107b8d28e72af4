// The file services of the library and the emulator, on this system.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "files.h"
#include "temp_dir.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Binary mode keeps line ends as they are on disk. A file that can't be opened gives an empty
// string.
std::string Content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DurableFiles, ReplaceMakesTheFolderAndReplacesAnExistingFile) {
    TempDir dir;
    const std::string folder = dir.file("journal");
    ASSERT_TRUE(ReplaceFileDurably(folder, "entry", "first"));
    // Windows' rename refuses an existing target; the replacement must not.
    ASSERT_TRUE(ReplaceFileDurably(folder, "entry", "second"));
    EXPECT_EQ(Content(fs::path(folder) / "entry"), "second");
    // The content goes through a file with this suffix, which must not be left beside the finished
    // one.
    EXPECT_FALSE(fs::exists(fs::path(folder) / (std::string("entry") + kReplacementSuffix)));

    EXPECT_TRUE(RemoveFileDurably(folder, "entry"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "entry"));
    // Removing a file that is already gone is reported as false.
    EXPECT_FALSE(RemoveFileDurably(folder, "entry"));
}

// A plain file holds the name that the folder would need, so the folder can't be made.
TEST(DurableFiles, ReplaceFailsWhereNoFolderCanBe) {
    TempDir dir;
    std::ofstream(dir.path() / "plain").close();
    EXPECT_FALSE(ReplaceFileDurably(dir.file("plain"), "entry", "content"));
}

TEST(FileLock, AnotherHolderWaitsUntilTheFirstLetsGo) {
    TempDir dir;
    const fs::path lockFile = dir.path() / "lock";
    // Held by pointer so that the test can let go of the lock before the scope ends.
    auto first = std::make_unique<ExclusiveFileLock>(lockFile);
    ASSERT_TRUE(first->held()) << first->failure();
    std::atomic<bool> secondHeld{false};
    std::thread second([&] {
        ExclusiveFileLock lock(lockFile);
        secondHeld = lock.held();
    });
    // Gives the second thread time to reach the lock and block on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // An EXPECT, since leaving the test here with the thread unjoined would end the whole program.
    EXPECT_FALSE(secondHeld.load()) << "taken while the first holder still had it";
    // Must come before the join: the second thread can't finish while this lock is held.
    first.reset();
    second.join();
    EXPECT_TRUE(secondHeld.load());
}

TEST(FileLock, AFolderThatIsNotThereIsReported) {
    TempDir dir;
    const fs::path lockFile = dir.path() / "missing" / "lock";
    ExclusiveFileLock lock(lockFile);
    EXPECT_FALSE(lock.held());
    EXPECT_NE(lock.failure().find("cannot open the lock file " + lockFile.string()), std::string::npos)
        << lock.failure();
}

// "one" and "two" are equally long, so the size alone could not tell the two writes apart; the
// version must differ through something else.
TEST(FileVersionTest, EachWriteGivesAnotherVersion) {
    TempDir dir;
    const fs::path file = dir.path() / "state";
    EXPECT_FALSE(ReadFileVersion(file));
    ASSERT_TRUE(ReplaceFileDurably(dir.path().string(), "state", "one"));
    const auto first = ReadFileVersion(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 3u);
    EXPECT_EQ(ReadFileVersion(file), first) << "reading changes nothing";
    ASSERT_TRUE(ReplaceFileDurably(dir.path().string(), "state", "two"));
    EXPECT_NE(ReadFileVersion(file), first) << "same size, but a new file";
}

}  // namespace
}  // namespace corvan
