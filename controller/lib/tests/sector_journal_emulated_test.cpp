// The sector journal against the emulated drive set: a restore that fails,
// a process killed between the write and the restore, and what may happen to
// the drives before the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "emulator_fixture.h"
#include "fake_drive.h"
#include "sector_journal.h"
#include "state_file.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using emu::DriveSet;
using emu::Sector;
using test::BootCode;
using test::Filled;

constexpr int kSystemDrive = 0;
constexpr uint64_t kCommandSector = 62;  // first partition at LBA 63
const char* const kSystemPath = "\\\\.\\PhysicalDrive0";

// A system disk with boot code in the sector before its first partition.
DriveSet SystemDiskScenario() {
    DriveSet set;
    set.addPlainDisk(emu::test::diskSpec("SYSTEM DISK", "SYS0001"), kSystemDrive);
    set.mediaOf(kSystemDrive)->setSector(kCommandSector, BootCode());
    return set;
}

void SetFault(DriveSet& set, int number, bool emu::DriveFaults::*fault, bool on) {
    emu::DriveFaults faults = set.drive(number).faults;
    faults.*fault = on;
    set.setFaults(number, faults);
}

class JournalOnEmulator : public emu::test::LibrarySession {
public:
    void SetUp() override {
        LibrarySession::SetUp();
        scratch = fs::path(::testing::TempDir()) / ("journal-emu-" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        journal = scratch / "journal";
        SetJournalDirectory(journal.string());
    }
    void TearDown() override {
        SetJournalDirectory("");
        LibrarySession::TearDown();
        fs::remove_all(scratch);
    }

    // A guarded exchange on the system disk whose restore cannot write.
    void exchangeWithFailingRestore() {
        auto drive = OpenPhysicalDrive(kSystemDrive);
        ASSERT_TRUE(GuardedExchange(drive.get(), [&](uint32_t) {
            backend->modify([](DriveSet& set) { SetFault(set, kSystemDrive, &emu::DriveFaults::writeFails, true); });
        }));
        backend->modify([](DriveSet& set) { SetFault(set, kSystemDrive, &emu::DriveFaults::writeFails, false); });
    }

    Sector sectorOf(int number) { return backend->snapshot().mediaOf(number)->sector(kCommandSector); }

    size_t entries() const {
        return fs::exists(journal) ? static_cast<size_t>(std::distance(fs::directory_iterator(journal), {})) : 0;
    }

    fs::path scratch, journal;
};

TEST_F(JournalOnEmulator, AFailedRestoreStaysInTheJournalUntilTheNextStartPutsItBack) {
    install(SystemDiskScenario());
    exchangeWithFailingRestore();
    EXPECT_TRUE(IsOwnSector(sectorOf(kSystemDrive).data(), wire::kSignatureWord));
    EXPECT_EQ(entries(), 1u);

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).restored, 1);
    EXPECT_EQ(report.str(), "Sector journal: restored sector 62 of " + std::string(kSystemPath) + ".\n");
    EXPECT_EQ(sectorOf(kSystemDrive), BootCode());
    EXPECT_EQ(entries(), 0u);
}

// What happened to the drives between the failed restore and the next start.
struct StartCase {
    const char* name;
    std::function<void(DriveSet&)> meanwhile;
    bool restores;
    const char* reported;
    int checkedDrive;     // the drive whose command sector is checked afterwards
    bool holdsBootCode;   // whether that sector then holds the boot code
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartUp : public JournalOnEmulator, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, OnlyOurOwnSectorOnTheSameDriveIsPutBack) {
    const StartCase& c = GetParam();
    install(SystemDiskScenario());
    exchangeWithFailingRestore();
    backend->modify(c.meanwhile);

    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    EXPECT_EQ(result.restored, c.restores ? 1 : 0);
    EXPECT_EQ(result.left, c.restores ? 0 : 1);
    EXPECT_EQ(entries(), c.restores ? 0u : 1u);
    EXPECT_NE(report.str().find(c.reported), std::string::npos) << report.str();
    EXPECT_EQ(sectorOf(c.checkedDrive) == BootCode(), c.holdsBootCode);
}

Sector OwnFrame() {
    Sector frame{};
    const uint8_t getStatus[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
    BuildCommand(9, getStatus, 2, frame.data());
    return frame;
}

// Another disk in the system disk's place, with our wake-up sector on it.
void AnotherDiskInItsPlace(DriveSet& set) {
    const Sector leftOver = set.mediaOf(kSystemDrive)->sector(kCommandSector);
    set.removePlainDisk(kSystemDrive);
    set.addPlainDisk(emu::test::diskSpec("SYSTEM DISK", "SYS0002"), kSystemDrive);
    set.mediaOf(kSystemDrive)->setSector(kCommandSector, leftOver);
}

INSTANTIATE_TEST_SUITE_P(
    SectorJournal, StartUp,
    ::testing::Values(
        StartCase{"WakeupSectorLeftBehind", [](DriveSet&) {}, true, "restored", 0, true},
        StartCase{"OwnFrameLeftBehind",
                  [](DriveSet& set) { set.mediaOf(kSystemDrive)->setSector(kCommandSector, OwnFrame()); }, true,
                  "restored", 0, true},
        StartCase{"AlreadyBack",
                  [](DriveSet& set) { set.mediaOf(kSystemDrive)->setSector(kCommandSector, BootCode()); }, true,
                  "already holds its saved content", 0, true},
        StartCase{"SomeoneElseWroteTheSector",
                  [](DriveSet& set) { set.mediaOf(kSystemDrive)->setSector(kCommandSector, Filled(0x5C)); }, false,
                  "it holds data written since", 0, false},
        StartCase{"AnotherDiskInItsPlace", AnotherDiskInItsPlace, false, "another drive is there now", 0, false},
        StartCase{"DiskMovedToAnotherNumber", [](DriveSet& set) { set.moveDrive(kSystemDrive, 5); }, false,
                  "the drive is not there", 5, false},
        StartCase{"SectorUnreadable",
                  [](DriveSet& set) { SetFault(set, kSystemDrive, &emu::DriveFaults::readFails, true); }, false,
                  "the sector cannot be read", 0, false},
        StartCase{"RestoreStillFails",
                  [](DriveSet& set) { SetFault(set, kSystemDrive, &emu::DriveFaults::writeFails, true); }, false,
                  "writing it back failed", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalOnEmulator, ADamagedEntryIsNeverApplied) {
    install(SystemDiskScenario());
    exchangeWithFailingRestore();
    const fs::path file = fs::directory_iterator(journal)->path();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string damaged = text.str();
    const size_t at = damaged.find("backup ") + 100;
    damaged[at] = damaged[at] == '0' ? '1' : '0';
    std::ofstream(file, std::ios::trunc) << damaged;

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).left, 1);
    EXPECT_NE(report.str().find("cannot be read; it is left in place"), std::string::npos) << report.str();
    EXPECT_TRUE(IsOwnSector(sectorOf(kSystemDrive).data(), wire::kSignatureWord));
    EXPECT_TRUE(fs::exists(file));
}

// A manager process killed in the middle of a guarded exchange, over a
// state directory that outlives it. With `writesReachedTheDisk` its wake-up
// sectors are on the disk when it dies; without, they never got there.
class Killed : public JournalOnEmulator, public ::testing::WithParamInterface<bool> {
public:
    void killDuringExchange(const fs::path& stateDir, bool writesReachedTheDisk) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            emu::EmulatedBackend drives(stateDir);
            SetDriveBackend(&drives);
            auto drive = OpenPhysicalDrive(kSystemDrive);
            GuardedExchange(drive.get(), [&](uint32_t) {
                if (writesReachedTheDisk) emu::StateDirectory(stateDir).save(drives.snapshot());
                ::kill(::getpid(), SIGKILL);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
};

TEST_P(Killed, TheNextStartRepairsTheSector) {
    const bool writesReachedTheDisk = GetParam();
    const fs::path stateDir = scratch / "drives";
    fs::create_directories(stateDir);
    emu::StateDirectory(stateDir).save(SystemDiskScenario());

    killDuringExchange(stateDir, writesReachedTheDisk);
    backend = std::make_unique<emu::EmulatedBackend>(stateDir);
    SetDriveBackend(backend.get());
    EXPECT_EQ(IsOwnSector(sectorOf(kSystemDrive).data(), wire::kSignatureWord), writesReachedTheDisk);
    ASSERT_EQ(entries(), 1u);

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).restored, 1) << report.str();
    EXPECT_EQ(sectorOf(kSystemDrive), BootCode());
    EXPECT_EQ(entries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, Killed, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "WritesReachedTheDisk" : "WritesLost");
});

}  // namespace
}  // namespace corvan
