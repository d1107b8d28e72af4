/*
 * Tests the Linux side of the drive library against real files and loop devices: how drives are
 * named and opened, how a command sector is borrowed, and how it is repaired after a crash. The
 * image tests share one path: a fresh image is partitioned, given known bytes, attached as drive 0
 * through the drive list variable, and then used through the library's own calls. The image is
 * also read directly through its file, so results are judged by bytes on the image rather than by
 * what the library reports. Machines without the partitioning tools or loop devices skip the tests
 * that need them.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "corvan_wire.h"
#include "drive_list.h"
#include "drives_linux.h"
#include "library_state.h"
#include "sector_journal.h"
#include "system_drives.h"
#include "transport.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// --- Drive list and IDENTIFY conversion -------------------------------------------

TEST(LinuxDrives, OnlyWholeSdDisksCountAndSdzComesBeforeSdaa) {
    // Plain string order would put "sdaa" between "sda" and "sdb", so the expected order has to
    // rank shorter names first. The partition "sda1" and the names without the sd prefix must drop
    // out.
    const std::vector<std::string> names = {"sdb", "loop0", "sdaa", "nvme0n1", "sda", "sr0", "vda", "sdz", "sda1"};
    EXPECT_EQ(linux_drives::OrderDiskNames(names), (std::vector<std::string>{"sda", "sdb", "sdz", "sdaa"}));
}

TEST(LinuxDrives, TheBackendNumbersWhatCorvanDrivesNames) {
    ::setenv(kDriveListVariable, "/nonexistent/a.img, /nonexistent/b.img", 1);
    // The variable is set before the backend is made. Numbers follow the order of the list, the
    // blank after the comma is not part of the path, and a number past the end gives an empty
    // path.
    auto backend = MakeSystemDriveBackend();
    EXPECT_EQ(backend->devicePath(0), "/nonexistent/a.img");
    EXPECT_EQ(backend->devicePath(1), "/nonexistent/b.img");
    EXPECT_EQ(backend->devicePath(2), "");
    EXPECT_EQ(backend->open(0), nullptr);  // named, but nothing to open
    EXPECT_EQ(backend->open(2), nullptr);
    ::unsetenv(kDriveListVariable);
}

// The texts must come out with the two bytes of each word swapped, while the numeric word 49 keeps
// its value. For example "WD-W" turns into "DWW-", and the pair "7 " at the end of the serial
// turns into " 7".
TEST(LinuxDrives, HdioIdentityBecomesIdentifyDataAsTheDriveSendsIt) {
    // What HDIO_GET_IDENTITY gives on this host: words in host order, texts
    // in reading order.
    uint8_t raw[512] = {};
    // Word n lies at byte 2 * n, so this one goes to byte 98. The texts below start at bytes 20,
    // 46 and 54, which are words 10, 23 and 27.
    const uint16_t capabilities = 0x0F00;
    std::memcpy(raw + 2 * 49, &capabilities, 2);
    std::memcpy(raw + 20, "WD-WCC4E1234567     ", 20);
    std::memcpy(raw + 46, "01.01A01", 8);
    std::memcpy(raw + 54, "WDC WD5000AAKX-00ERMA0                  ", 40);

    uint8_t out[512];
    linux_drives::IdentifyFromHdio(raw, out);
    EXPECT_EQ(wire::getU16(out + 2 * 49), capabilities);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 20), 20), "DWW-CCE4214365 7    ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 46), 8), "100.A110");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 54), 10), "DW CDW0500");
}

struct RefusedCase {
    const char* name;
    const char* path;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Opening must fail with a null pointer for a path that exists but is neither a plain file nor a
// disk, just as for a missing one. A directory and a character device stand for the first kind.
TEST_P(Refused, WhatCannotBeOpenedAsADiskIsNoDrive) {
    EXPECT_EQ(linux_drives::OpenDriveFile(GetParam().path, true), nullptr);
}

INSTANTIATE_TEST_SUITE_P(LinuxDrives, Refused,
                         ::testing::Values(RefusedCase{"Missing", "/nonexistent/disk.img"},
                                           RefusedCase{"Directory", "/"},
                                           RefusedCase{"CharacterDevice", "/dev/null"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Disk images ----------------------------------------------------------------

std::optional<std::string> FindTool(const std::string& name) {
    // The sbin folders are added because an ordinary user's PATH often lacks them, and the
    // partitioning tools live there. With PATH unset the list starts with an empty entry, which
    // the loop skips.
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin";
    std::istringstream each(dirs);
    for (std::string dir; std::getline(each, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
    return std::nullopt;
}

// Gives the command's standard output without trailing newlines and blanks. A command that fails
// silently yields an empty string, which LoopDevice takes as "not set up".
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAt(const fs::path& path, int64_t offset, const Bytes& bytes) {
    // Opening for both reading and writing keeps the existing content; output mode alone would
    // truncate the image. The file must already exist.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The image must hold the whole sector, since the range is not checked. Sector 99 is bytes 50688
// up to, but not including, 51200.
Bytes SectorOf(const Bytes& image, uint32_t sector) {
    return Bytes(image.begin() + sector * 512, image.begin() + (sector + 1) * 512);
}

// Two different seeds differ in every byte, so a sector holding one pattern can't pass for
// another. Pattern(7) begins 7, 20, 33.
Bytes Pattern(uint8_t seed) {
    Bytes bytes(512);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed);
    return bytes;
}

enum class Scheme { Mbr, Gpt };

struct Layout {
    const char* name;
    Scheme scheme;
    uint32_t firstLba;
    uint32_t commandSector;  // the sector just before the first partition, as the library reckons it
};

// 8 MiB is 16384 sectors of 512 bytes. The furthest partition made here starts at 2048 and takes
// 4096 sectors, so it ends well inside the image, with room left for the backup GPT at the end.
constexpr uint64_t kImageBytes = 8 << 20;

// Partitions `image` with Debian's own tools; the reason when that fails.
std::optional<std::string> Partition(const fs::path& image, const Layout& layout) {
    const char* tool = layout.scheme == Scheme::Mbr ? "sfdisk" : "sgdisk";
    const auto path = FindTool(tool);
    if (!path) return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
    const std::string start = std::to_string(layout.firstLba);
    // Both commands make a partition of 2 MiB: 4096 sectors for sfdisk, +2M for sgdisk. The option
    // "-a 1" turns off sgdisk's usual alignment, which would otherwise move a start such as 34 to
    // a rounder sector.
    const std::string command =
        layout.scheme == Scheme::Mbr
            ? "echo 'start=" + start + ", size=4096, type=83' | " + *path + " -q " + image.string()
            : *path + " -a 1 -n 1:" + start + ":+2M " + image.string();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return "partitioning failed: " + command;
    return std::nullopt;
}

// A loop device over an image, detached again at the end.
class LoopDevice {
public:
    LoopDevice(const fs::path& image, unsigned sectorSize) {
        const auto losetup = FindTool("losetup");
        if (!losetup) return;
        // losetup picks a free device and prints its path, which becomes path_. Its errors are
        // discarded, so a refusal leaves path_ empty and the destructor has nothing to detach.
        path_ = Output(*losetup + " --find --show --sector-size " + std::to_string(sectorSize) + " " +
                       image.string() + " 2>/dev/null");
    }
    ~LoopDevice() {
        // FindTool can be dereferenced here because path_ is only filled after the constructor has
        // found losetup.
        if (!path_.empty()) std::system((*FindTool("losetup") + " -d " + path_ + " 2>/dev/null").c_str());
    }
    // A copy would detach the same device a second time, perhaps after someone else has been given
    // it.
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& path() const { return path_; }  // empty when it could not be set up

private:
    std::string path_;
};

// The way the image reaches the library.
enum class Medium { File, BufferedFile, Loop };

const char* MediumName(Medium m) { return m == Medium::File ? "File" : m == Medium::Loop ? "Loop" : "BufferedFile"; }
void PrintTo(Medium m, std::ostream* os) { *os << MediumName(m); }
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// Files opened without O_DIRECT, as on a file system that refuses it.
struct BufferedFileBackend : DriveBackend {
    std::unique_ptr<OpenDrive> open(int number) override { return openPath(devicePath(number)); }
    std::unique_ptr<OpenDrive> openPath(const std::string& path) override {
        return linux_drives::OpenDriveFile(path, false);
    }
    // Numbering is left to the system backend, so the two backends differ only in how a file is
    // opened.
    std::string devicePath(int number) const override { return MakeSystemDriveBackend()->devicePath(number); }
};

void NoSleep(unsigned) {}

// Gives each test its own folder with a zero-filled image and a journal directory, and sets the
// library up for it. Nothing is attached yet: tests partition and fill the image first and then
// call attach().
class ImageTest : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it can't be a string literal.
        char pattern[] = "/tmp/corvan-drives-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        image = dir / "disk.img";
        journal = dir / "state";
        std::ofstream(image).close();
        fs::resize_file(image, kImageBytes);
        // The reset comes before the settings below, so that they are made on a clean library and
        // nothing from an earlier test carries over.
        ResetLibraryState();
        SetCommandSignature(wire::kSignatureWord);
        BuildCrcTable();
        SetSleepHook(NoSleep);
        SetJournalDirectory(journal.string());
    }
    void TearDown() override {
        // The loop device goes before its image is deleted. The library is given a raw pointer to
        // the backend, so that is taken back here while the fixture still owns the object.
        loop.reset();
        SetDriveBackend(nullptr);
        SetJournalDirectory("");
        SetSleepHook(nullptr);
        ::unsetenv(kDriveListVariable);
        fs::remove_all(dir);
    }

    // Makes the image drive 0 of the library through `medium`; false (with
    // the test skipped) when this machine can't offer it.
    bool attach(Medium medium, unsigned sectorSize = 512) {
        std::string path = image.string();
        if (medium == Medium::Loop) {
            loop = std::make_unique<LoopDevice>(image, sectorSize);
            if (loop->path().empty()) return false;
            path = loop->path();
        }
        // Remembered as the name the library should report for drive 0: the image's own path, or
        // the loop device's path for Medium::Loop.
        devicePath = path;
        ::setenv(kDriveListVariable, path.c_str(), 1);
        backend = medium == Medium::BufferedFile ? std::unique_ptr<DriveBackend>(new BufferedFileBackend)
                                                 : MakeSystemDriveBackend();
        SetDriveBackend(backend.get());
        return true;
    }

    size_t journalEntries() const {
        // The journal directory need not exist before the first entry is written, so a missing one
        // counts as empty.
        return fs::exists(journal) ? static_cast<size_t>(std::distance(fs::directory_iterator(journal), {})) : 0;
    }

    fs::path dir, image, journal;
    std::string devicePath;
    std::unique_ptr<LoopDevice> loop;
    std::unique_ptr<DriveBackend> backend;
};

constexpr const char* kNoLoopDevice = "losetup cannot attach a loop device here (needs root and /dev/loop*)";

class Exchange : public ImageTest, public ::testing::WithParamInterface<std::tuple<Layout, Medium>> {};

TEST_P(Exchange, FindsTheSectorBeforeTheFirstPartitionAndLeavesTheImageByteIdentical) {
    const auto& [layout, medium] = GetParam();
    if (auto reason = Partition(image, layout)) GTEST_SKIP() << *reason;
    // Something worth keeping where the frames go (boot code, say).
    WriteAt(image, layout.commandSector * 512, Pattern(7));
    // Taken after the pattern is written and before the library sees the image, so the final
    // comparison covers the whole image, including the borrowed sector.
    const Bytes before = ReadFile(image);
    if (!attach(medium)) GTEST_SKIP() << kNoLoopDevice;

    auto drive = OpenPhysicalDrive(0);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->devicePath(), devicePath);
    EXPECT_EQ(LocateCommandSector(drive.get()), static_cast<int32_t>(layout.commandSector));

    // The expectations inside the callback count for nothing if it is never called, so that is
    // checked separately.
    bool ran = false;
    EXPECT_TRUE(GuardedExchange(drive.get(), [&](uint32_t sector) {
        ran = true;
        EXPECT_EQ(sector, layout.commandSector);
        // The wake-up steps reached the image itself, not only a cache.
        const Bytes now = SectorOf(ReadFile(image), sector);
        EXPECT_TRUE(IsOwnSector(now.data(), wire::kSignatureWord));
        // While the sector holds the library's frame, one journal entry stands for it. It must be
        // gone once the exchange has put the old bytes back.
        EXPECT_EQ(journalEntries(), 1u);
        uint8_t reply[500];
        EXPECT_FALSE(GetStatusBlock(drive.get(), sector, reply));  // no controller here
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(ReadFile(image), before);
    EXPECT_EQ(journalEntries(), 0u);
}

// The table shows that the sector depends on the partition start and not on the scheme: 2048 gives
// 62 under both. Gpt34 is the tightest case, because sector 33 is the last of the 32 sectors that
// a default GPT entry array fills from sector 2. The test pattern overwrites only unused entries
// there, as the first partition's entry is in sector 2.
const Layout kLayouts[] = {
    {"Mbr2048", Scheme::Mbr, 2048, 62},
    {"Mbr100", Scheme::Mbr, 100, 99},
    {"Gpt34", Scheme::Gpt, 34, 33},
    {"Gpt2048", Scheme::Gpt, 2048, 62},
};

INSTANTIATE_TEST_SUITE_P(LinuxDrives, Exchange,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::Values(Medium::File, Medium::BufferedFile, Medium::Loop)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    MediumName(std::get<1>(info.param));
                         });

class Identify : public ImageTest, public ::testing::WithParamInterface<Medium> {};

TEST_P(Identify, ADriveWithoutAtaReportsFailureAndIsLeftAsItWas) {
    const Bytes before = ReadFile(image);
    if (!attach(GetParam())) GTEST_SKIP() << kNoLoopDevice;
    auto drive = OpenPhysicalDrive(0);
    ASSERT_NE(drive, nullptr);
    SMART_IN_PARAMS in{};
    in.bufferSize = 512;
    in.registers.sectorCount = 1;
    in.registers.driveHead = 0xA0;
    in.registers.command = kAtaIdentifyDevice;
    uint8_t out[kSmartOutSize];
    std::memset(out, 0x77, sizeof out);
    EXPECT_FALSE(drive->smartReceive(in, out, sizeof out));
    // Without an ATA answer the identity still carries the device path, and its other two texts
    // stay empty.
    EXPECT_EQ(ReadDriveIdentity(drive.get()), (DriveIdentity{devicePath, "", ""}));
    EXPECT_EQ(ReadFile(image), before);
}

INSTANTIATE_TEST_SUITE_P(LinuxDrives, Identify, ::testing::Values(Medium::File, Medium::Loop),
                         [](const auto& info) { return std::string(MediumName(info.param)); });

// The exchange must be refused before its callback runs, and a direct write must fail as well. A
// 512-byte frame at sector 62 starts at byte 31744, which is 7.75 sectors of 4096 bytes, so it
// could only be written as part of a larger sector.
TEST_F(ImageTest, ALoopDeviceWith4096ByteSectorsIsNeverWritten) {
    const Layout layout{"Mbr2048", Scheme::Mbr, 2048, 62};
    if (auto reason = Partition(image, layout)) GTEST_SKIP() << *reason;
    const Bytes before = ReadFile(image);
    if (!attach(Medium::Loop, 4096)) GTEST_SKIP() << kNoLoopDevice;

    auto drive = OpenPhysicalDrive(0);
    ASSERT_NE(drive, nullptr);
    bool ran = false;
    EXPECT_FALSE(GuardedExchange(drive.get(), [&](uint32_t) { ran = true; }));
    EXPECT_FALSE(ran);
    const Bytes frame = Pattern(1);
    EXPECT_FALSE(drive->writeAt(62 * 512, frame.data(), frame.size()));
    EXPECT_EQ(ReadFile(image), before);
    EXPECT_EQ(journalEntries(), 0u);
}

TEST_F(ImageTest, APlainFileNeverGrows) {
    if (!attach(Medium::File)) GTEST_SKIP() << kNoLoopDevice;
    auto drive = OpenPhysicalDrive(0);
    const Bytes sector = Pattern(2);
    // This offset is the first byte past the end. A plain write there would extend the file, which
    // a real disk can't do, so the drive has to refuse it.
    EXPECT_FALSE(drive->writeAt(kImageBytes, sector.data(), sector.size()));
    EXPECT_FALSE(drive->writeAt(100 * 512 + 1, sector.data(), sector.size()));  // whole sectors only
    EXPECT_EQ(fs::file_size(image), kImageBytes);
}

// --- A crash between the write and the restore -------------------------------------

// What happened between the crash and the next start.
enum class Meanwhile { Nothing, SomeoneWroteTheSector, ImageMovedElsewhere };

const char* MeanwhileName(Meanwhile m) {
    return m == Meanwhile::Nothing ? "Nothing" : m == Meanwhile::SomeoneWroteTheSector ? "SomeoneWroteTheSector"
                                                                                     : "ImageMovedElsewhere";
}

void PrintTo(Meanwhile m, std::ostream* os) { *os << MeanwhileName(m); }

class Crash : public ImageTest, public ::testing::WithParamInterface<std::tuple<Medium, Meanwhile>> {
public:
    // The partition starts at sector 100, so the library borrows the one before it. The report
    // text checked below spells this number out.
    static constexpr uint32_t kSector = 99;

    // A child process that is killed in the middle of a guarded exchange.
    void crashDuringExchange() {
        // The child inherits the backend, the journal directory and the drive list, so it works on
        // the same image as the parent.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto drive = OpenPhysicalDrive(0);
            // SIGKILL can't be caught, so no destructor or restore step runs, and both the frame
            // and its journal entry stay behind. If the callback is never reached, the child ends
            // through _exit, which skips the fixture's cleanup of the shared folder, and the
            // signal check below fails.
            GuardedExchange(drive.get(), [](uint32_t) { ::kill(::getpid(), SIGKILL); });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
};

TEST_P(Crash, TheNextStartRepairsOnlyOurOwnSectorOnTheSameDrive) {
    const auto& [medium, meanwhile] = GetParam();
    if (auto reason = Partition(image, {"Mbr100", Scheme::Mbr, 100, kSector})) GTEST_SKIP() << *reason;
    WriteAt(image, kSector * 512, Pattern(7));
    const Bytes before = ReadFile(image);
    if (!attach(medium)) GTEST_SKIP() << kNoLoopDevice;

    crashDuringExchange();
    const Bytes crashed = ReadFile(image);
    // Proves that the crash left the state to be repaired. Without it, an exchange that never
    // wrote anything would look like a successful restore.
    ASSERT_TRUE(IsOwnSector(SectorOf(crashed, kSector).data(), wire::kSignatureWord));
    ASSERT_EQ(journalEntries(), 1u);

    Bytes expected = before;
    fs::path restoredImage = image;
    if (meanwhile == Meanwhile::SomeoneWroteTheSector) {
        // The sector no longer holds the library's frame, so putting back the journalled bytes
        // would destroy newer data. The image must keep Pattern(9).
        WriteAt(image, kSector * 512, Pattern(9));
        expected = ReadFile(image);
    } else if (meanwhile == Meanwhile::ImageMovedElsewhere) {
        // The same content now answers at another path: that is another drive.
        loop.reset();
        restoredImage = dir / "moved.img";
        fs::rename(image, restoredImage);
        ::setenv(kDriveListVariable, restoredImage.c_str(), 1);
        // The journal entry names the old path, so the frame must stay on the moved image even
        // though its bytes still match.
        expected = crashed;
    }

    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    // Only an untouched sector on the same drive is repaired. In the other two cases the entry is
    // counted as left and stays in the journal, and the report names the sector and the original
    // path in all three.
    const bool restores = meanwhile == Meanwhile::Nothing;
    EXPECT_EQ(result.restored, restores ? 1 : 0) << report.str();
    EXPECT_EQ(result.left, restores ? 0 : 1) << report.str();
    EXPECT_NE(report.str().find("sector 99 of " + devicePath), std::string::npos) << report.str();
    EXPECT_EQ(ReadFile(restoredImage), expected);
    EXPECT_EQ(journalEntries(), restores ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(LinuxDrives, Crash,
                         ::testing::Combine(::testing::Values(Medium::File, Medium::Loop),
                                            ::testing::Values(Meanwhile::Nothing, Meanwhile::SomeoneWroteTheSector,
                                                              Meanwhile::ImageMovedElsewhere)),
                         [](const auto& info) {
                             return std::string(MediumName(std::get<0>(info.param))) + "_" +
                                    MeanwhileName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace corvan
