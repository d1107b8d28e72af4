// The override that names the drives: the same on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "drive_list.h"
#include "environment.h"
#include "system_drives.h"
#include "temp_dir.h"

namespace corvan {
namespace {

// A value for the override and the paths it must yield, in drive order.
struct ListCase {
    const char* name;
    std::string value;
    std::vector<std::string> paths;
};

// Makes a failure show the case's name in place of a dump of the structure's bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class DriveList : public ::testing::TestWithParam<ListCase> {};

TEST_P(DriveList, CorvanDrivesNamesTheDrivesInOrder) {
    EXPECT_EQ(ParseDriveList(GetParam().value), GetParam().paths);
}

// One path more than the list may hold: "/d0," to "/d16,". The comma at the end adds an empty
// entry, which must not count either.
std::string SeventeenPaths() {
    std::string list;
    for (int i = 0; i < 17; ++i) list += "/d" + std::to_string(i) + ",";
    return list;
}

// "/d0" to "/d15": the surplus entry is dropped from the end, and the rest of the list stays
// valid.
std::vector<std::string> FirstSixteenPaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i) paths.push_back("/d" + std::to_string(i));
    return paths;
}

INSTANTIATE_TEST_SUITE_P(
    Override, DriveList,
    ::testing::Values(ListCase{"Empty", "", {}}, ListCase{"One", "/dev/sdb", {"/dev/sdb"}},
                      ListCase{"BlanksTrimmed", " /a.img ,\t/dev/loop3 ", {"/a.img", "/dev/loop3"}},
                      ListCase{"EmptyEntriesSkipped", ",/a,,/b,", {"/a", "/b"}},
                      ListCase{"AtMostSixteen", SeventeenPaths(), FirstSixteenPaths()}),
    [](const auto& info) { return std::string(info.param.name); });

// The system's own way of opening files, over a machine drive list that
// the test sets.
class MachineListedBackend : public PathListBackend {
public:
    // The list stands in for the drives that the machine would report, so the tests don't depend
    // on the hardware they run on.
    explicit MachineListedBackend(std::vector<std::string> machine) : machine_(std::move(machine)) {}
    // Opening is left to the real backend, so the files in these tests go through the same code as
    // real drives.
    std::unique_ptr<OpenDrive> openPath(const std::string& path) override { return system_->openPath(path); }

protected:
    std::vector<std::string> machineDrivePaths() const override { return machine_; }

private:
    std::vector<std::string> machine_;
    std::unique_ptr<DriveBackend> system_ = MakeSystemDriveBackend();
};

// Drives 0-3 as files: an image, a missing file, a folder and a file
// shorter than a sector.
class DrivesThatCannotServe : public ::testing::Test {
protected:
    // The order of the names fixes the drive numbers that the tests expect: 0 is the image, 1 the
    // missing file, 2 the folder and 3 the short file.
    void SetUp() override {
        std::ofstream(dir.file("disk.img")).close();
        // Sets the size without writing any data; 64 KiB is 128 sectors of 512 bytes.
        std::filesystem::resize_file(dir.file("disk.img"), 64 * 1024);
        std::filesystem::create_directory(dir.file("folder"));
        std::ofstream(dir.file("short.img")) << std::string(100, 'x');
        for (const char* name : {"disk.img", "missing.img", "folder", "short.img"}) paths.push_back(dir.file(name));
    }
    // The variable belongs to the whole process, so a list left behind would reach the tests that
    // run later.
    void TearDown() override { SetEnvironmentValue(kDriveListVariable, nullptr); }

    // Opens every drive twice; what the standard error stream was told.
    std::string openEveryDriveTwice(DriveBackend& backend) {
        ::testing::internal::CaptureStderr();
        // The second pass is what shows whether a problem is told again. It overwrites the results
        // of the first, so the tests judge the later ones.
        for (int pass = 0; pass < 2; ++pass)
            for (int n = 0; n < static_cast<int>(paths.size()); ++n) opened[n] = backend.open(n) != nullptr;
        return ::testing::internal::GetCapturedStderr();
    }

    test::TempDir dir;
    std::vector<std::string> paths;
    // Indexed by drive number, so it must have at least as many elements as SetUp adds paths.
    bool opened[4] = {};
};

TEST_F(DrivesThatCannotServe, NamedByCorvanDrivesAreToldOnceEachAndTheOthersServe) {
    std::string list;
    for (const std::string& path : paths) list += path + ",";
    SetEnvironmentValue(kDriveListVariable, list.c_str());
    // The machine has no drives of its own here, so a drive that opens can only come from the
    // variable.
    MachineListedBackend backend({});
    const std::string told = openEveryDriveTwice(backend);

    // The usable image must open although the entries after it cannot.
    EXPECT_EQ(std::vector<bool>(opened, opened + 4), (std::vector<bool>{true, false, false, false}));
    const std::pair<int, const char*> problems[] = {
        {1, "does not exist"}, {2, "is a folder"}, {3, "is shorter than a sector (100 bytes)"}};
    for (const auto& [drive, problem] : problems) {
        // The line names the variable, the path and the drive number, so that the user can tell
        // which entry to correct.
        const std::string line = "CORVAN_DRIVES: \"" + paths[drive] + "\" (drive " + std::to_string(drive) + ") " +
                                 problem + "\n";
        const size_t at = told.find(line);
        EXPECT_NE(at, std::string::npos) << line << " in:\n" << told;
        // Searching on from one character past the first hit finds any repetition.
        EXPECT_EQ(told.find(line, at + 1), std::string::npos) << "told twice: " << line;
    }
    // Three lines in all, one for each bad drive: the image that opened adds none.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 3) << told;
}

// A machine's own list may well name drives that can't be opened, and the user did not write it,
// so the same failures must stay silent.
TEST_F(DrivesThatCannotServe, OnTheMachinesOwnListTheyAreNotTold) {
    SetEnvironmentValue(kDriveListVariable, nullptr);
    MachineListedBackend backend(paths);
    EXPECT_EQ(openEveryDriveTwice(backend), "");
    EXPECT_TRUE(opened[0]);
}

}  // namespace
}  // namespace corvan
