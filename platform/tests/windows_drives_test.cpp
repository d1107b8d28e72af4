// The Windows drive backend: the drive list with and without the override,
// image files as drives (the exchange, the journal and a crash in between),
// and the physical drives, which Wine does not hand out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corvan_wire.h"
#include "drive_list.h"
#include "drives_windows.h"
#include "environment.h"
#include "fake_drive.h"
#include "files.h"
#include "library_state.h"
#include "scan.h"
#include "sector_journal.h"
#include "system_drives.h"
#include "temp_dir.h"
#include "transport.h"
#include "windows_process.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::TempDir;

// 2048 sectors of 512 bytes, numbered 0 to 2047.
constexpr uint64_t kImageBytes = 1 << 20;

Bytes ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Opening for both reading and writing keeps the rest of the file; opening for writing alone would
// truncate it.
void WriteAt(const fs::path& path, int64_t offset, const uint8_t* bytes, size_t length) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
}

// The range is half open: sector 99 is the bytes from 50688 up to, but not including, 51200.
Bytes SectorOf(const Bytes& image, uint32_t sector) {
    return Bytes(image.begin() + sector * 512, image.begin() + (sector + 1) * 512);
}

// The first partition's place as the partition table says it.
struct Layout {
    const char* name;
    bool gpt;
    uint32_t firstLba;
    // The sector that LocateCommandSector is expected to choose for this table.
    uint32_t commandSector;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// Expects an image that is still all zero, as SetUp leaves it, because it writes only the sectors
// that matter and does not clear what an earlier table left.
void WritePartitionTable(const fs::path& image, const Layout& layout) {
    if (!layout.gpt) {
        const auto mbr = test::MbrWithFirstPartitionAt(layout.firstLba);
        WriteAt(image, 0, mbr.data(), mbr.size());
        return;
    }
    // A protective MBR and the first entry of the GPT partition array.
    auto protective = test::MbrWithFirstPartitionAt(1, 0xEE);
    WriteAt(image, 0, protective.data(), protective.size());
    test::Sector entries{};
    // An entry holds its first sector number as a 64-bit little-endian value at byte 32. The upper
    // half stays zero, so writing 32 bits is enough.
    wire::putU32(entries.data() + 32, layout.firstLba);
    WriteAt(image, 2 * 512, entries.data(), entries.size());
}

// The library keeps its backend, journal directory and hooks in global state. SetUp therefore
// starts from a reset library, and TearDown undoes what would otherwise reach the next test in the
// same process.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = dir.path() / "disk.img";
        journal = dir.path() / "journal";
        // resize_file needs an existing file, so an empty one is made first; the bytes it adds
        // read as zero.
        std::ofstream(image, std::ios::binary).close();
        fs::resize_file(image, kImageBytes);
        ResetLibraryState();
        SetCommandSignature(wire::kSignatureWord);
        BuildCrcTable();
        SetSleepHook([](unsigned) {});
        SetJournalDirectory(journal.string());
    }
    // Runs before the members are destroyed, so the library lets go of the backend while it still
    // exists.
    void TearDown() override {
        SetDriveBackend(nullptr);
        SetJournalDirectory("");
        SetSleepHook(nullptr);
        SetEnvironmentValue(kDriveListVariable, nullptr);
    }

    // Makes `paths` drives 0, 1, ... of the system backend.
    void attach(const std::string& paths) {
        // The variable comes first because the system backend takes its drive list from it. The
        // library gets only a raw pointer, so the fixture keeps the owner alive.
        SetEnvironmentValue(kDriveListVariable, paths.c_str());
        backend = MakeSystemDriveBackend();
        SetDriveBackend(backend.get());
    }

    // SetUp only names the journal directory and does not create it, so a missing directory counts
    // as no entries.
    size_t journalEntries() const {
        return fs::exists(journal) ? static_cast<size_t>(std::distance(fs::directory_iterator(journal), {})) : 0;
    }

    // Members are destroyed in reverse order: being first, the directory outlives the backend that
    // works on files in it.
    TempDir dir;
    fs::path image, journal;
    std::unique_ptr<DriveBackend> backend;
};

// --- Which drives there are -----------------------------------------------------------

TEST(WindowsDrives, WithoutTheOverrideTheDrivesAreThePhysicalDrives0To15) {
    SetEnvironmentValue(kDriveListVariable, nullptr);
    const auto backend = MakeSystemDriveBackend();
    EXPECT_EQ(backend->devicePath(0), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(backend->devicePath(15), "\\\\.\\PhysicalDrive15");
    EXPECT_EQ(backend->devicePath(16), "");
    EXPECT_EQ(backend->devicePath(-1), "");
}

// The blank after the comma is not part of the second name. A missing file still keeps its number
// and path; it only fails to open, so the numbers of the other drives do not depend on which files
// exist.
TEST_F(ImageTest, TheOverrideNumbersTheFilesItNames) {
    const std::string missing = (dir.path() / "missing.img").string();
    attach(image.string() + ", " + missing);
    EXPECT_EQ(backend->devicePath(0), image.string());
    EXPECT_EQ(backend->devicePath(1), missing);
    EXPECT_EQ(backend->devicePath(2), "");
    auto drive = backend->open(0);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->devicePath(), image.string());
    EXPECT_EQ(backend->open(1), nullptr);
    EXPECT_EQ(backend->open(2), nullptr);
}

struct RefusedCase {
    const char* name;
    // Gets a path where nothing exists yet and puts there what OpenDriveFile has to refuse.
    void (*prepare)(const fs::path& path);
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// ImageTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Refused : public ImageTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, IsNoDrive) {
    const fs::path path = dir.path() / "target";
    GetParam().prepare(path);
    // ERROR_SUCCESS is 0, so the nonzero value expected below can only come from OpenDriveFile
    // itself.
    DWORD error = 0;
    EXPECT_EQ(windows_drives::OpenDriveFile(path.string(), &error), nullptr);
    EXPECT_NE(error, static_cast<DWORD>(ERROR_SUCCESS));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsDrives, Refused,
    ::testing::Values(RefusedCase{"Missing", [](const fs::path&) {}},
                      RefusedCase{"Directory", [](const fs::path& p) { fs::create_directory(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Wine opens PhysicalDrive0 as a stand-in for the disk behind C:, which
// cannot be read (ERROR_INVALID_FUNCTION), and has no further drives
// (ERROR_FILE_NOT_FOUND). A scan therefore finds nothing and writes nothing.
TEST(WindowsDrives, ThePhysicalDrivesUnderWineGiveNothingToReadOrWrite) {
    if (!test::RunsUnderWine()) GTEST_SKIP() << "only under Wine: on Windows these are the machine's disks";
    SetEnvironmentValue(kDriveListVariable, nullptr);
    for (int number = 0; number < kMaxDrives; ++number) {
        const std::string path = windows_drives::PhysicalDrivePath(number);
        DWORD openError = 0;
        auto drive = windows_drives::OpenDriveFile(path, &openError);
        std::ostringstream outcome;
        if (drive) {
            uint8_t sector[512];
            EXPECT_FALSE(drive->readAt(0, sector, sizeof sector)) << path;
            outcome << "opens, reading fails with " << ::GetLastError();
        } else {
            outcome << "does not open: " << openError;
        }
        // Two paths are enough for the console; the outcome of each drive goes into the test's
        // recorded properties.
        if (number < 2) std::cout << path << " " << outcome.str() << "\n";
        RecordProperty(path, outcome.str());
    }
    // This test does not use ImageTest, so it sets the global state and clears it again itself.
    // The backend is a local variable, and the library must drop its pointer before the function
    // returns.
    auto backend = MakeSystemDriveBackend();
    SetDriveBackend(backend.get());
    ResetLibraryState();
    SetCommandSignature(wire::kSignatureWord);
    SetSleepHook([](unsigned) {});
    EXPECT_EQ(EnumerateControllers(nullptr), 0);
    SetDriveBackend(nullptr);
    SetSleepHook(nullptr);
}

// --- Image files as drives -----------------------------------------------------------------

class Exchange : public ImageTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(Exchange, FindsTheSectorBeforeTheFirstPartitionAndLeavesTheImageByteIdentical) {
    const Layout& layout = GetParam();
    WritePartitionTable(image, layout);
    // Gives the command sector contents of its own, so that a restore which merely wrote zeros
    // would show up in the comparison at the end.
    const auto boot = test::BootCode();
    WriteAt(image, layout.commandSector * 512, boot.data(), boot.size());
    // Taken after the table and the boot code are written, since this is the state the exchange
    // has to bring back.
    const Bytes before = ReadWholeFile(image);
    attach(image.string());

    auto drive = OpenPhysicalDrive(0);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(LocateCommandSector(drive.get()), static_cast<int32_t>(layout.commandSector));
    // Without this flag a callback that is never called would pass unnoticed, together with the
    // checks inside it.
    bool ran = false;
    EXPECT_TRUE(GuardedExchange(drive.get(), [&](uint32_t sector) {
        ran = true;
        EXPECT_EQ(sector, layout.commandSector);
        // The wake-up steps reached the file itself.
        EXPECT_TRUE(IsOwnSector(SectorOf(ReadWholeFile(image), sector).data(), wire::kSignatureWord));
        // The entry has to exist while the sector is overwritten, because a crash at this point
        // leaves nothing else to restore from. It is gone once the exchange has ended.
        EXPECT_EQ(journalEntries(), 1u);
        uint8_t reply[500];
        // The failed request does not make the exchange fail: GuardedExchange still returns true
        // and puts the sector back.
        EXPECT_FALSE(GetStatusBlock(drive.get(), sector, reply));  // no controller here
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(ReadWholeFile(image), before);
    EXPECT_EQ(journalEntries(), 0u);
}

// A first partition at 100 gives sector 99 and one at 34 gives 33, each the sector just before it.
// At 2048 the expected sector is 62 and not 2047, so the choice is more than a subtraction. 2048
// itself lies just past the end of the image, which does no harm because it is only a number in
// the table.
INSTANTIATE_TEST_SUITE_P(WindowsDrives, Exchange,
                         ::testing::Values(Layout{"Mbr2048", false, 2048, 62}, Layout{"Mbr100", false, 100, 99},
                                           Layout{"Gpt34", true, 34, 33}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageTest, AnImageFileAnswersNoIdentifyAndStaysAsItWas) {
    const Bytes before = ReadWholeFile(image);
    attach(image.string());
    auto drive = OpenPhysicalDrive(0);
    ASSERT_NE(drive, nullptr);
    // The journal's IDENTIFY request finds no model and no serial.
    EXPECT_EQ(ReadDriveIdentity(drive.get()), (DriveIdentity{image.string(), "", ""}));
    EXPECT_EQ(ReadWholeFile(image), before);
}

// What a driver may hand back for SMART_RCV_DRIVE_DATA: only a whole answer
// without an error and with data is an identity.
struct IdentifyAnswerCase {
    const char* name;
    // Spoils an answer that is valid up to then, or the byte count the driver reports for it, so
    // each case differs from a good answer in one point.
    void (*shape)(Bytes& answer, DWORD& returned);
    bool identity;
};

void PrintTo(const IdentifyAnswerCase& c, std::ostream* os) { *os << c.name; }

class IdentifyAnswer : public ::testing::TestWithParam<IdentifyAnswerCase> {};

TEST_P(IdentifyAnswer, IsAnIdentityOnlyWhenWholeWithoutErrorAndNotAllZero) {
    Bytes answer(kSmartOutSize, 0);
    // The header begins with the size of the data that follows. The two status bytes after it, 4
    // for the driver and 5 for the drive, stay zero, which means no error.
    wire::putU32(answer.data(), kIdentifyDataSize);
    const char model[] = "DISK MODEL";  // from word 27 on
    // Word 27 starts at byte 54 of the data. The terminating zero is left out, and these letters
    // are the only data that is not zero.
    std::memcpy(answer.data() + kSmartOutHeaderSize + 54, model, sizeof model - 1);
    DWORD returned = kSmartOutSize;
    GetParam().shape(answer, returned);
    EXPECT_EQ(windows_drives::IsIdentifyAnswer(answer.data(), answer.size(), returned), GetParam().identity);
}

// HeaderAlone and OneByteShort leave the buffer intact and lower only the returned count, so that
// count has to be checked and not just the contents.
INSTANTIATE_TEST_SUITE_P(
    WindowsDrives, IdentifyAnswer,
    ::testing::Values(
        IdentifyAnswerCase{"Whole", [](Bytes&, DWORD&) {}, true},
        IdentifyAnswerCase{"HeaderAlone", [](Bytes&, DWORD& returned) { returned = kSmartOutHeaderSize; }, false},
        IdentifyAnswerCase{"OneByteShort", [](Bytes&, DWORD& returned) { --returned; }, false},
        IdentifyAnswerCase{"DriverError", [](Bytes& answer, DWORD&) { answer[4] = 1; }, false},
        IdentifyAnswerCase{"DriveError", [](Bytes& answer, DWORD&) { answer[5] = 0x04; }, false},
        IdentifyAnswerCase{"AllZero",
                           [](Bytes& answer, DWORD&) {
                               // The header keeps its size and its clear status bytes, so only the
                               // empty data can give this answer away.
                               std::fill(answer.begin() + kSmartOutHeaderSize, answer.end(), uint8_t{0});
                           },
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

// The refused writes cover a start at the very end, an offset that is not a multiple of 512, a
// length of 100 and a negative offset. The last sector, at 1048576 - 512 = 1048064, must still
// work, which pins the limit from both sides.
TEST_F(ImageTest, OnlyWholeSectorsInsideTheImageMove) {
    attach(image.string());
    auto drive = OpenPhysicalDrive(0);
    ASSERT_NE(drive, nullptr);
    const auto sector = test::BootCode();
    EXPECT_FALSE(drive->writeAt(kImageBytes, sector.data(), sector.size())) << "the file must not grow";
    EXPECT_FALSE(drive->writeAt(100 * 512 + 1, sector.data(), sector.size()));
    EXPECT_FALSE(drive->writeAt(100 * 512, sector.data(), 100));
    EXPECT_FALSE(drive->writeAt(-512, sector.data(), sector.size()));
    EXPECT_EQ(fs::file_size(image), kImageBytes);

    ASSERT_TRUE(drive->writeAt(kImageBytes - 512, sector.data(), sector.size()));
    // Starts as zeros, so equality with the boot code shows that the read really delivered the
    // sector.
    test::Sector back{};
    ASSERT_TRUE(drive->readAt(kImageBytes - 512, back.data(), back.size()));
    EXPECT_EQ(back, sector);
    EXPECT_FALSE(drive->readAt(kImageBytes, back.data(), back.size()));
}

// --- A crash between the write and the restore ------------------------------------------

struct CrashCase {
    const char* name;
    // When true, the sector no longer holds what the interrupted exchange wrote, and the restore
    // must leave it alone.
    bool someoneWroteTheSector;  // between the crash and the next start
    const char* folder;          // in UTF-8: where the image and the journal lie
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class Crash : public ImageTest, public ::testing::WithParamInterface<CrashCase> {};

// A helper process dies inside its exchange, and this process then plays the next start and
// restores from the journal the helper left. Only a sector that still carries the library's own
// contents may be written back; otherwise newer data would be lost.
TEST_P(Crash, TheNextStartRepairsOnlyOurOwnSector) {
    constexpr uint32_t kSector = 99;
    const fs::path folder = dir.path() / PathFromUtf8(GetParam().folder);
    fs::create_directories(folder);
    // The image moves as a file, but for the journal only the path changes, as nothing has created
    // that directory yet. The library still has the old path and must be told the new one.
    fs::rename(image, folder / image.filename());
    image = folder / image.filename();
    journal = folder / journal.filename();
    SetJournalDirectory(Utf8FromPath(journal));
    // The first partition at 100 makes 99 the command sector, which the helper finds for itself
    // from this table.
    WritePartitionTable(image, {"Mbr100", false, 100, kSector});
    const auto boot = test::BootCode();
    WriteAt(image, kSector * 512, boot.data(), boot.size());
    const Bytes before = ReadWholeFile(image);
    // Has to come before the helper starts: the helper builds its own system backend and reaches
    // this image as drive 0 through the environment variable set here.
    attach(Utf8FromPath(image));

    // The helper ends with 9 only from inside the exchange. It would return 4 if the drive did not
    // open or the exchange came back, so 9 shows that the crash happened at the intended point.
    ASSERT_EQ(test::RunHelper({"crash", Utf8FromPath(journal)}), 9u);
    const Bytes crashed = ReadWholeFile(image);
    // Asserted, because without a sector left overwritten and its journal entry the restore below
    // would have nothing to prove.
    ASSERT_TRUE(IsOwnSector(SectorOf(crashed, kSector).data(), wire::kSignatureWord));
    ASSERT_EQ(journalEntries(), 1u);

    Bytes expected = before;
    if (GetParam().someoneWroteTheSector) {
        const auto data = test::Filled(0x5A);
        WriteAt(image, kSector * 512, data.data(), data.size());
        // Read again after the foreign write, so the image is expected to keep the 0x5A bytes and
        // not to go back to `before`.
        expected = ReadWholeFile(image);
    }
    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    const bool restores = !GetParam().someoneWroteTheSector;
    EXPECT_EQ(result.restored, restores ? 1 : 0) << report.str();
    EXPECT_EQ(result.left, restores ? 0 : 1) << report.str();
    EXPECT_EQ(ReadWholeFile(image), expected);
    // An entry that could not be applied is counted as left and stays on disk; one that was
    // restored is removed.
    EXPECT_EQ(journalEntries(), restores ? 0u : 1u);
}

// The last two cases carry letters outside ASCII through each place a path passes: the drive list
// variable, the journal directory and the helper's argument. All of these take UTF-8, so a
// conversion by another code page on the way would lose the image or the journal.
INSTANTIATE_TEST_SUITE_P(WindowsDrives, Crash,
                         ::testing::Values(CrashCase{"Nothing", false, "plain"},
                                           CrashCase{"SomeoneWroteTheSector", true, "plain"},
                                           CrashCase{"InAFolderWithAnUmlaut", false, "J\u00fcrgen"},
                                           CrashCase{"InAFolderWithCjkLetters", false, "\u5c71\u7530"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvan
