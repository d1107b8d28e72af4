#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_drive.h"
#include "library_state.h"
#include "sector_journal.h"
#include "transport.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using namespace wire;
using test::FakeDrive;
using test::MbrWithFirstPartitionAt;
using test::Sector;
using test::BootCode;
using test::Filled;
using test::ReplyLookAlike;

constexpr uint32_t kSector = 62;
constexpr int64_t kOffset = kSector * 512;
const char* const kPath = "/dev/test-b";

// A handle on a drive that outlives it, as a real device outlives each open.
struct DriveHandle : OpenDrive {
    explicit DriveHandle(FakeDrive& target) : target(target) {}
    bool readAt(int64_t offset, void* buffer, size_t length) override { return target.readAt(offset, buffer, length); }
    bool writeAt(int64_t offset, const void* buffer, size_t length) override {
        return target.writeAt(offset, buffer, length);
    }
    bool smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t size) override {
        return target.smartReceive(in, out, size);
    }
    FakeDrive& target;
};

// Drives by device path; a path without a drive does not open.
struct PathBackend : DriveBackend {
    std::map<std::string, std::shared_ptr<FakeDrive>> drives;
    std::unique_ptr<OpenDrive> open(int number) override { return openPath(devicePath(number)); }
    std::unique_ptr<OpenDrive> openPath(const std::string& path) override {
        auto it = drives.find(path);
        if (it == drives.end()) return nullptr;
        return std::make_unique<DriveHandle>(*it->second);
    }
    std::string devicePath(int number) const override { return "/dev/test-" + std::string(1, char('a' + number)); }
};

void NoSleep(unsigned) {}

class SectorJournalTest : public ::testing::Test {
public:
    void SetUp() override {
        ResetLibraryState();
        SetCommandSignature(kSignatureWord);
        BuildCrcTable();
        SetSleepHook(NoSleep);
        journal = fs::path(::testing::TempDir()) / ("journal-" + std::to_string(::getpid()));
        fs::remove_all(journal);
        SetJournalDirectory(journal.string());
        SetDriveBackend(&backend);
        drive = addDrive(kPath, "DISK MODEL B", "SERIAL-B");
    }
    void TearDown() override {
        SetJournalDirectory("");
        SetDriveBackend(nullptr);
        SetSleepHook(nullptr);
        fs::remove_all(journal);
    }

    std::shared_ptr<FakeDrive> addDrive(const std::string& path, const std::string& model, const std::string& serial) {
        auto d = std::make_shared<FakeDrive>();
        d->media[0] = MbrWithFirstPartitionAt(63);
        d->media[kOffset] = BootCode();
        d->identifyModel = model;
        d->identifySerial = serial;
        backend.drives[path] = d;
        return d;
    }

    std::vector<fs::path> entries() const {
        std::vector<fs::path> found;
        if (fs::exists(journal))
            for (const auto& e : fs::directory_iterator(journal)) found.push_back(e.path());
        return found;
    }

    // A guarded exchange on `d` that is cut off after the wake-up steps by
    // `failingRestores` failed writes, as a dying drive or a full bus would.
    bool exchangeWithFailingRestore(FakeDrive& d, int failingRestores) {
        auto handle = OpenDevicePath(kPath);
        EXPECT_NE(handle, nullptr);
        return GuardedExchange(handle.get(), [&](uint32_t) { d.failNextWrites = failingRestores; });
    }

    fs::path journal;
    PathBackend backend;
    std::shared_ptr<FakeDrive> drive;
};

TEST_F(SectorJournalTest, TheBackupIsDurableDuringTheExchangeAndGoneAfterIt) {
    auto handle = OpenDevicePath(kPath);
    bool ran = false;
    EXPECT_TRUE(GuardedExchange(handle.get(), [&](uint32_t sector) {
        ran = true;
        ASSERT_EQ(entries().size(), 1u);
        const Sector now = drive->sectorAt(kOffset);
        EXPECT_TRUE(IsOwnSector(now.data(), kSignatureWord));
        // What the journal holds puts the sector back even from here.
        std::ostringstream report;
        ASSERT_EQ(RestoreJournal(report).restored, 1);
        EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
        EXPECT_EQ(sector, kSector);
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
    EXPECT_TRUE(entries().empty());
}

struct RetryCase {
    const char* name;
    int failingRestores;
    bool entryStays;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RestoreRetry : public SectorJournalTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RestoreRetry, AFailedRestoreIsRetriedAndOtherwiseKept) {
    const RetryCase& c = GetParam();
    EXPECT_TRUE(exchangeWithFailingRestore(*drive, c.failingRestores));
    EXPECT_EQ(entries().size(), c.entryStays ? 1u : 0u);
    const Sector now = drive->sectorAt(kOffset);
    EXPECT_EQ(now == BootCode(), !c.entryStays);

    // The next start puts it back.
    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    EXPECT_EQ(result.restored, c.entryStays ? 1 : 0);
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, RestoreRetry,
                         ::testing::Values(RetryCase{"OneFailure", 1, false}, RetryCase{"TwoFailures", 2, false},
                                           RetryCase{"EveryAttemptFails", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectorJournalTest, APendingEntryStillRestoresTheOriginalAfterTheNextExchange) {
    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));
    // The sector now holds our wake-up sector; the next exchange must not
    // take that for the sector's content.
    auto handle = OpenDevicePath(kPath);
    EXPECT_TRUE(GuardedExchange(handle.get(), [](uint32_t) {}));
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
    EXPECT_TRUE(entries().empty());
}

TEST_F(SectorJournalTest, NothingIsWrittenWhenTheBackupCannotBeMadeDurable) {
    fs::create_directories(journal.parent_path());
    std::ofstream(journal) << "a file where the folder should be";
    auto handle = OpenDevicePath(kPath);
    const int writesBefore = drive->writes;
    bool ran = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GuardedExchange(handle.get(), [&](uint32_t) { ran = true; }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot save sector 62"), std::string::npos);
    EXPECT_FALSE(ran);
    EXPECT_EQ(drive->writes, writesBefore);
    fs::remove(journal);
}

TEST_F(SectorJournalTest, EntriesOfDifferentDrivesAndSectorsAreKeptApart) {
    auto second = addDrive("/dev/test-c", "DISK MODEL C", "SERIAL-C");
    second->media[0] = MbrWithFirstPartitionAt(101);
    second->media[100 * 512] = Filled(0x33);
    for (const char* path : {kPath, "/dev/test-c"}) {
        auto handle = OpenDevicePath(path);
        GuardedExchange(handle.get(), [&](uint32_t) { backend.drives.at(path)->failNextWrites = 3; });
    }
    EXPECT_EQ(entries().size(), 2u);
    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).restored, 2);
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
    EXPECT_EQ(second->sectorAt(100 * 512), Filled(0x33));
}

TEST_F(SectorJournalTest, AnEntryIsNeverAppliedToAPathThatIsNoneOfTheDrives) {
    const std::string outside = "/dev/test-q";  // opens, but is not among drives 0-15
    auto stray = addDrive(outside, "DISK MODEL Q", "SERIAL-Q");
    auto handle = OpenDevicePath(outside.c_str());
    GuardedExchange(handle.get(), [&](uint32_t) { stray->failNextWrites = 3; });
    ASSERT_EQ(entries().size(), 1u);

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).left, 1);
    EXPECT_NE(report.str().find("the drive is not there"), std::string::npos) << report.str();
    EXPECT_TRUE(IsOwnSector(stray->sectorAt(kOffset).data(), kSignatureWord));
}

TEST_F(SectorJournalTest, OnlyADriveWithoutModelAndSerialIsReadForItsFingerprint) {
    auto handle = OpenDevicePath(kPath);
    const auto readsOfAnExchange = [&] {
        const int before = drive->reads;
        EXPECT_TRUE(GuardedExchange(handle.get(), [](uint32_t) {}));
        return drive->reads - before;
    };
    const int withIdentity = readsOfAnExchange();
    drive->identifyModel.reset();  // IDENTIFY fails from now on
    EXPECT_EQ(readsOfAnExchange(), withIdentity + 2) << "LBA 0 and LBA 1 for the fingerprint";
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
}

TEST_F(SectorJournalTest, TheJournalFolderIsThereOnlyWhileItHoldsAnEntry) {
    auto handle = OpenDevicePath(kPath);
    bool existedDuringTheExchange = false;
    EXPECT_TRUE(GuardedExchange(handle.get(), [&](uint32_t) { existedDuringTheExchange = fs::exists(journal); }));
    EXPECT_TRUE(existedDuringTheExchange);
    EXPECT_FALSE(fs::exists(journal));

    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));
    EXPECT_EQ(entries().size(), 1u);
    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).restored, 1);
    EXPECT_FALSE(fs::exists(journal));

    // A file where the folder would be is not the journal's to remove.
    std::ofstream(journal) << "not a folder";
    EXPECT_EQ(RestoreJournal(report).restored, 0);
    EXPECT_TRUE(fs::is_regular_file(journal));
}

// FNV-1a over `text`, its bytes in hex, as an entry's check line and
// fingerprint hold it.
std::string HashHex(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    uint8_t bytes[sizeof hash];
    std::memcpy(bytes, &hash, sizeof hash);
    std::string hex;
    for (uint8_t b : bytes) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

// The last line of an entry: the hash of the lines before it.
std::string CheckLine(const std::string& body) { return "check " + HashHex(body) + "\n"; }

// An entry as an earlier version wrote it.
struct EarlierFormatCase {
    const char* name;
    int format;
    bool identity;  // whether the drive gives its model and serial
};

void PrintTo(const EarlierFormatCase& c, std::ostream* os) { *os << c.name; }

class EarlierFormat : public SectorJournalTest, public ::testing::WithParamInterface<EarlierFormatCase> {};

TEST_P(EarlierFormat, IsStillRestored) {
    const EarlierFormatCase& c = GetParam();
    if (!c.identity) drive->identifyModel.reset();
    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));
    ASSERT_EQ(entries().size(), 1u);
    const fs::path file = entries().front();
    std::stringstream written;
    written << std::ifstream(file, std::ios::binary).rdbuf();
    std::string body = written.str().substr(0, written.str().rfind("check "));
    body.replace(0, body.find('\n'), "corvan-sector-journal " + std::to_string(c.format));
    const size_t fingerprint = body.find("fingerprint ");
    ASSERT_NE(fingerprint, std::string::npos);
    const size_t lineEnd = body.find('\n', fingerprint) + 1;
    if (c.format == 1) {
        body.erase(fingerprint, lineEnd - fingerprint);  // the first format had no fingerprint
    } else if (!c.identity) {
        // Format 2 took LBA 1 into the fingerprint only behind a protective MBR.
        const Sector lba0 = drive->sectorAt(0);
        const std::string earlier = "fingerprint " + HashHex(std::string(lba0.begin(), lba0.end())) + "\n";
        body.replace(fingerprint, lineEnd - fingerprint, earlier);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body << CheckLine(body);

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).restored, 1) << report.str();
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, EarlierFormat,
                         ::testing::Values(EarlierFormatCase{"First", 1, true}, EarlierFormatCase{"Second", 2, true},
                                           EarlierFormatCase{"SecondWithAFingerprint", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry damaged after it was written, by hand or by a fault, with its
// check line made to match again or not.
struct DamagedCase {
    const char* name;
    const char* field;  // the line whose value is replaced
    const char* value;
    bool checkMatches;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedEntry : public SectorJournalTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedEntry, IsLeftInPlaceAndNeverChosenOverALaterBackup) {
    const DamagedCase& c = GetParam();
    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));
    ASSERT_EQ(entries().size(), 1u);
    const fs::path damaged = entries().front();
    std::stringstream written;
    written << std::ifstream(damaged, std::ios::binary).rdbuf();
    const std::string text = written.str();
    std::string body = text.substr(0, text.rfind("check "));
    const std::string key = std::string("\n") + c.field + " ";
    const size_t line = body.find(key);
    ASSERT_NE(line, std::string::npos);
    const size_t value = line + key.size();
    body.replace(value, body.find('\n', value) - value, c.value);
    std::ofstream(damaged, std::ios::binary | std::ios::trunc)
        << body << (c.checkMatches ? CheckLine(body) : text.substr(text.rfind("check ")));

    drive->media[kOffset] = Filled(0x33);  // a boot loader installed since
    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));
    ASSERT_EQ(entries().size(), 2u);

    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    EXPECT_EQ(result.restored, 1) << report.str();
    EXPECT_EQ(result.left, 1) << report.str();
    EXPECT_NE(report.str().find("cannot be read; it is left in place"), std::string::npos) << report.str();
    EXPECT_EQ(drive->sectorAt(kOffset), Filled(0x33));
    EXPECT_TRUE(fs::exists(damaged));
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, DamagedEntry,
                         ::testing::Values(DamagedCase{"OrderAtTheMaximum", "order", "4294967295", true},
                                           DamagedCase{"OrderBeyond32Bits", "order", "4294967296", true},
                                           DamagedCase{"SectorBeyondTheCommandSectors", "sector", "255", true},
                                           DamagedCase{"CheckThatNoLongerMatches", "signature", "1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Something in the journal's folder that is named like an entry file, or
// like one being written, but is no file an entry can be.
struct StrayCase {
    const char* name;
    const char* fileName;
    void (*make)(const fs::path&);
    bool reported;  // an entry's name is reported; a temporary name is not
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

void MakeFolderWithAFile(const fs::path& path) {
    fs::create_directories(path);
    std::ofstream(path / "inside") << "x";
}
void MakeOversizedFile(const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "corvan-sector-journal 3\n" << std::string(1 << 20, 'x');
}
#ifndef _WIN32
void MakePipe(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
void MakeLinkToADevice(const fs::path& path) { fs::create_symlink("/dev/zero", path); }
#endif

class StrayFile : public SectorJournalTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayFile, IsLeftInPlaceAndNeverRead) {
    const StrayCase& c = GetParam();
    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));  // an entry of the drive's beside it
    const fs::path stray = journal / c.fileName;
    c.make(stray);

    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    EXPECT_EQ(result.restored, 1) << report.str();
    EXPECT_EQ(result.left, c.reported ? 1 : 0) << report.str();
    const std::string text = report.str();
    const size_t named = text.find(c.fileName);
    EXPECT_EQ(named != std::string::npos, c.reported) << text;
    if (named != std::string::npos) {
        EXPECT_EQ(text.find(c.fileName, named + 1), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status(stray)));
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());

    auto handle = OpenDevicePath(kPath);  // exchanges go on beside it
    EXPECT_TRUE(GuardedExchange(handle.get(), [](uint32_t) {}));
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
}

std::vector<StrayCase> StrayCases() {
    std::vector<StrayCase> cases{
        {"Folder", "sector-0-62.entry", MakeFolderWithAFile, true},
        {"OversizedFile", "sector-0-62.entry", MakeOversizedFile, true},
        {"FolderWithATemporaryName", "sector-0-62.entry.tmp", MakeFolderWithAFile, false},
    };
#ifndef _WIN32
    cases.push_back({"Pipe", "sector-0-62.entry", MakePipe, true});
    cases.push_back({"LinkToADevice", "sector-0-62.entry", MakeLinkToADevice, true});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, StrayFile, ::testing::ValuesIn(StrayCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Sectors that read like a controller's reply ---------------------------------

struct LookAlikeCase {
    const char* name;
    bool journal;
    Sector (*held)(uint32_t lastSequence);  // the disk's data; the sequence of the last frame sent to it
    bool cutShort;                          // the exchange is cut short, the next start restores
};

Sector Reply(uint32_t) { return ReplyLookAlike(0x13, true); }
// The header of the reply to the last frame sent to the disk.
Sector HeaderOfTheLastFrameWithoutTheSignature(uint32_t lastSequence) { return ReplyLookAlike(lastSequence, false); }
// Our signature word and a request's status, but a check sum that does not match.
Sector RequestWithAWrongCheckSum(uint32_t) {
    Sector sector{};
    const uint8_t getStatus[] = {kCmdGetStatus.cls, kCmdGetStatus.code};
    BuildCommand(0x13, getStatus, sizeof getStatus, sector.data());
    sector[kFramePayload] ^= 0x01;
    return sector;
}

void PrintTo(const LookAlikeCase& c, std::ostream* os) { *os << c.name; }

class LookAlike : public SectorJournalTest, public ::testing::WithParamInterface<LookAlikeCase> {};

TEST_P(LookAlike, APlainDiskGetsItsSectorBack) {
    const LookAlikeCase& c = GetParam();
    if (!c.journal) SetJournalDirectory("");
    auto handle = OpenDevicePath(kPath);
    const auto askStatus = [&](uint32_t sector) {
        uint8_t status[500];
        EXPECT_FALSE(GetStatusBlock(handle.get(), sector, status));
    };
    ASSERT_TRUE(GuardedExchange(handle.get(), askStatus));  // a frame of this run went through the disk
    const Sector held = c.held(Library().lastFrames.at(kPath).sequence);
    drive->media[kOffset] = held;

    if (c.cutShort) {
        ASSERT_TRUE(GuardedExchange(handle.get(), [&](uint32_t sector) {
            askStatus(sector);
            drive->failNextWrites = 3;
        }));
        ASSERT_EQ(entries().size(), 1u);
        ResetLibraryState();  // the next start
        SetCommandSignature(kSignatureWord);
        std::ostringstream report;
        EXPECT_EQ(RestoreJournal(report).restored, 1) << report.str();
    } else {
        ASSERT_TRUE(GuardedExchange(handle.get(), askStatus));
    }
    EXPECT_EQ(drive->sectorAt(kOffset), held);
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SectorJournal, LookAlike,
    ::testing::Values(LookAlikeCase{"Reply", true, Reply, false},
                      LookAlikeCase{"ReplyWithoutTheJournal", false, Reply, false},
                      LookAlikeCase{"ReplyAfterAnExchangeCutShort", true, Reply, true},
                      LookAlikeCase{"HeaderOfTheLastFrameWithoutTheSignature", true,
                                    HeaderOfTheLastFrameWithoutTheSignature, false},
                      LookAlikeCase{"HeaderOfTheLastFrameWithoutTheSignatureOrJournal", false,
                                    HeaderOfTheLastFrameWithoutTheSignature, false},
                      LookAlikeCase{"RequestWithAWrongCheckSum", true, RequestWithAWrongCheckSum, false},
                      LookAlikeCase{"RequestWithAWrongCheckSumAfterAnExchangeCutShort", true,
                                    RequestWithAWrongCheckSum, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Disks that give no model and serial ------------------------------------------

// A disk behind a USB bridge: no IDENTIFY, these partition-table sectors and
// `content` in its command sector.
std::shared_ptr<FakeDrive> UsbDisk(const Sector& lba0, const Sector& lba1, const Sector& content) {
    auto disk = std::make_shared<FakeDrive>();
    disk->media[0] = lba0;
    disk->media[512] = lba1;
    disk->media[kOffset] = content;
    return disk;
}

TEST_F(SectorJournalTest, AClonesBackupNeverTakesTheOriginalsSavedSector) {
    drive->identifyModel.reset();
    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));
    const auto original = drive;
    // A byte copy of the original's partition-table sectors, with data of its own in sector 62.
    backend.drives[kPath] = UsbDisk(original->sectorAt(0), original->sectorAt(512), Filled(0x22));
    FakeDrive& clone = *backend.drives[kPath];

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).left, 1);
    EXPECT_NE(report.str().find("it holds data written since"), std::string::npos) << report.str();
    auto handle = OpenDevicePath(kPath);
    EXPECT_TRUE(GuardedExchange(handle.get(), [](uint32_t) {}));
    EXPECT_EQ(clone.sectorAt(kOffset), Filled(0x22));
    EXPECT_EQ(entries().size(), 1u) << "the original's entry";

    backend.drives[kPath] = original;
    EXPECT_EQ(RestoreJournal(report).restored, 1) << report.str();
    EXPECT_EQ(original->sectorAt(kOffset), BootCode());
    EXPECT_TRUE(entries().empty());
}

// An entry left because the sector was written since is older than a later
// back-up at the same path: that one goes back over our frame and
// supersedes the older, on a disk that gives its model and serial as on one
// that gives none, even when nothing tells it from a clone.
struct LatestCase {
    const char* name;
    bool identity;
    bool blankLba0;
    bool cloneCutShortLast;  // a clone, in the disk's place, saved the later back-up
};

void PrintTo(const LatestCase& c, std::ostream* os) { *os << c.name; }

class LatestBackup : public SectorJournalTest, public ::testing::WithParamInterface<LatestCase> {};

TEST_P(LatestBackup, GoesBackAndSupersedesTheOlder) {
    const LatestCase& c = GetParam();
    if (!c.identity) drive->identifyModel.reset();
    if (c.blankLba0) drive->media[0] = Sector{};
    ASSERT_TRUE(exchangeWithFailingRestore(*drive, 3));
    std::ostringstream report;
    if (c.cloneCutShortLast) {
        backend.drives[kPath] = UsbDisk(drive->sectorAt(0), drive->sectorAt(512), Filled(0x33));
    } else {
        drive->media[kOffset] = Filled(0x33);  // a boot loader installed meanwhile
        EXPECT_EQ(RestoreJournal(report).left, 1);
    }
    FakeDrive& disk = *backend.drives[kPath];
    ASSERT_TRUE(exchangeWithFailingRestore(disk, 3));
    ASSERT_EQ(entries().size(), 2u);

    const JournalRestoreResult result = RestoreJournal(report);
    EXPECT_EQ(result.restored, 1) << report.str();
    EXPECT_EQ(result.left, 0) << report.str();
    EXPECT_EQ(disk.sectorAt(kOffset), Filled(0x33));
    EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, LatestBackup,
                         ::testing::Values(LatestCase{"DiskWithItsIdentity", true, false, false},
                                           LatestCase{"DiskWithoutIdentity", false, false, false},
                                           LatestCase{"DiskWithoutIdentityOrPartitionTable", false, true, false},
                                           LatestCase{"CloneWithoutIdentity", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// LBA 0 of a GPT disk that a plain protective MBR would not describe.
struct HybridCase {
    const char* name;
    Sector (*lba0)();
};

void PrintTo(const HybridCase& c, std::ostream* os) { *os << c.name; }

Sector HybridMbr() {
    Sector mbr = MbrWithFirstPartitionAt(2048);  // a partition that other systems see, then the GPT's
    mbr[462 + 4] = 0xEE;
    putU32(mbr.data() + 462 + 8, 1);
    return mbr;
}

Sector ProtectiveMbrWithTheBootFlag() {
    Sector mbr = MbrWithFirstPartitionAt(1, 0xEE);
    mbr[446] = 0x80;
    return mbr;
}

// A GPT header whose disk GUID is made up from `seed`.
Sector GptHeader(uint8_t seed) {
    Sector header{};
    std::memcpy(header.data(), "EFI PART", 8);
    for (int i = 0; i < 16; ++i) header[56 + i] = static_cast<uint8_t>(seed + i);
    return header;
}

class HybridGpt : public SectorJournalTest, public ::testing::WithParamInterface<HybridCase> {};

TEST_P(HybridGpt, TwoDisksWithOneMbrButTwoDiskGuidsAreTwoDisks) {
    const Sector lba0 = GetParam().lba0();
    backend.drives[kPath] = UsbDisk(lba0, GptHeader(1), BootCode());
    const auto first = backend.drives[kPath];
    ASSERT_TRUE(exchangeWithFailingRestore(*first, 3));
    const Sector wakeup = first->sectorAt(kOffset);
    // The other disk shows our wake-up sector too (its exchange was cut short without a journal).
    backend.drives[kPath] = UsbDisk(lba0, GptHeader(2), wakeup);

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).left, 1);
    EXPECT_NE(report.str().find("another drive is there now"), std::string::npos) << report.str();
    EXPECT_EQ(backend.drives[kPath]->sectorAt(kOffset), wakeup);

    backend.drives[kPath] = first;
    EXPECT_EQ(RestoreJournal(report).restored, 1) << report.str();
    EXPECT_EQ(first->sectorAt(kOffset), BootCode());
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, HybridGpt,
                         ::testing::Values(HybridCase{"HybridMbr", HybridMbr},
                                           HybridCase{"ProtectiveMbrWithTheBootFlag", ProtectiveMbrWithTheBootFlag}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectorJournalTest, WithoutAJournalFolderTheExchangeKeepsNoEntries) {
    SetJournalDirectory("");
    auto handle = OpenDevicePath(kPath);
    EXPECT_TRUE(GuardedExchange(handle.get(), [](uint32_t) {}));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(drive->sectorAt(kOffset), BootCode());
    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).restored, 0);
}

}  // namespace
}  // namespace corvan
