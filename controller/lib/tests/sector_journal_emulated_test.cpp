// The sector journal against the emulated drive set: a restore that fails,
// a process killed between the write and the restore, what may happen to
// the drives before the next start, and the controller's own frames in its
// command sector.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "emulator_fixture.h"
#include "events.h"
#include "fake_drive.h"
#include "queries.h"
#include "scan.h"
#include "sector_journal.h"
#include "state_file.h"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using emu::DriveSet;
using emu::Sector;
using test::BootCode;
using test::Filled;
using test::ReplyLookAlike;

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

    // A guarded exchange on a drive (the system disk unless named) whose
    // restore cannot write; `exchange` runs inside it.
    void exchangeWithFailingRestore(int number = kSystemDrive, const std::function<void(uint32_t)>& exchange = {}) {
        auto drive = OpenPhysicalDrive(number);
        ASSERT_TRUE(GuardedExchange(drive.get(), [&](uint32_t sector) {
            if (exchange) exchange(sector);
            backend->modify([&](DriveSet& set) { SetFault(set, number, &emu::DriveFaults::writeFails, true); });
        }));
        backend->modify([&](DriveSet& set) { SetFault(set, number, &emu::DriveFaults::writeFails, false); });
    }

    Sector sectorOf(int number) { return backend->snapshot().mediaOf(number)->sector(kCommandSector); }
    DriveSet now() { return backend->snapshot(); }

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

// Data that begins with `word` (the wake-up marker or the signature word)
// but is no frame of ours.
Sector BeginningWith(uint32_t word) {
    Sector sector = Filled(0x5C);
    wire::putU32(sector.data(), word);
    return sector;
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
        StartCase{"DataBeginningWithTheWakeupMarker",
                  [](DriveSet& set) {
                      set.mediaOf(kSystemDrive)->setSector(kCommandSector, BeginningWith(wire::kWakeupMarker));
                  },
                  false, "it holds data written since", 0, false},
        StartCase{"DataBeginningWithTheSignatureWord",
                  [](DriveSet& set) {
                      set.mediaOf(kSystemDrive)->setSector(kCommandSector, BeginningWith(wire::kSignatureWord));
                  },
                  false, "it holds data written since", 0, false},
        StartCase{"DataThatReadsLikeAReply",
                  [](DriveSet& set) { set.mediaOf(kSystemDrive)->setSector(kCommandSector, ReplyLookAlike()); },
                  false, "it holds data written since", 0, false},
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

// The drives and state directory of a manager process that is about to die.
emu::EmulatedBackend* g_dyingDrives = nullptr;
fs::path g_dyingState;

// A sleep hook that saves what the drives hold and kills the process.
void SaveAndDie(unsigned) {
    emu::StateDirectory(g_dyingState).save(g_dyingDrives->snapshot());
    ::kill(::getpid(), SIGKILL);
}

// A manager process killed in the middle of a guarded exchange, over a
// state directory that outlives it. With `writesReachedTheDisk` its wake-up
// sectors are on the disk when it dies; without, they never got there.
class KilledRun : public JournalOnEmulator {
public:
    void killDuringExchange(const fs::path& stateDir, bool writesReachedTheDisk, int number = kSystemDrive) {
        killDuring(stateDir, [&](emu::EmulatedBackend& drives) {
            auto drive = OpenPhysicalDrive(number);
            GuardedExchange(drive.get(), [&](uint32_t) {
                if (writesReachedTheDisk) emu::StateDirectory(stateDir).save(drives.snapshot());
                ::kill(::getpid(), SIGKILL);
            });
        });
    }
    // Killed while the start-up restore asks a drive whether it is a
    // controller: at the first pause between reads of the reply, which
    // comes when the drive answers on its second read or later.
    void killDuringStartUpCheck(const fs::path& stateDir) {
        killDuring(stateDir, [&](emu::EmulatedBackend& drives) {
            g_dyingDrives = &drives;
            g_dyingState = stateDir;
            SetSleepHook(SaveAndDie);
            std::ostringstream report;
            RestoreJournal(report);
        });
    }

private:
    void killDuring(const fs::path& stateDir, const std::function<void(emu::EmulatedBackend&)>& work) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ResetLibraryState();  // a new process
            SetCommandSignature(wire::kSignatureWord);
            BuildCrcTable();
            emu::EmulatedBackend drives(stateDir);
            SetDriveBackend(&drives);
            work(drives);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
};

class Killed : public KilledRun, public ::testing::WithParamInterface<bool> {};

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

// --- Disks that give no model and serial ---------------------------------------------

// A disk in a USB enclosure that answers no IDENTIFY, with its own partition
// table and `content` in its command sector.
void PlugUsbDisk(DriveSet& set, int number, const std::string& serial, uint8_t content) {
    set.addPlainDisk(emu::test::diskSpec("USB DISK", serial), number);
    set.mediaOf(number)->setSector(kCommandSector, Filled(content));
    SetFault(set, number, &emu::DriveFaults::identifyFails, true);
}

TEST_F(JournalOnEmulator, AnotherDiskAtThePathNeitherGetsNorReplacesTheSavedSector) {
    DriveSet set = SystemDiskScenario();
    PlugUsbDisk(set, 2, "DISK-X", 0x11);
    install(set);
    exchangeWithFailingRestore(2);
    ASSERT_EQ(entries(), 1u);

    emu::Disk unplugged;
    backend->modify([&](DriveSet& s) {
        unplugged = s.drive(2).plain;
        s.removePlainDisk(2);
        PlugUsbDisk(s, 2, "DISK-Y", 0x22);
    });
    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).left, 1);
    EXPECT_NE(report.str().find("another drive is there now"), std::string::npos) << report.str();
    EnumerateControllers(nullptr);  // the first scan's exchanges with the other disk
    EXPECT_EQ(sectorOf(2), Filled(0x22));

    backend->modify([&](DriveSet& s) { std::swap(s.drive(2).plain, unplugged); });
    EXPECT_EQ(RestoreJournal(report).restored, 1) << report.str();
    EXPECT_EQ(sectorOf(2), Filled(0x11));
    EXPECT_EQ(entries(), 0u);
}

TEST_F(JournalOnEmulator, TwoDisksThatSwappedPathsKeepTheirSavedSectorsUntilTheyAreBack) {
    DriveSet set = SystemDiskScenario();
    PlugUsbDisk(set, 3, "DISK-Y", 0x22);
    PlugUsbDisk(set, 2, "DISK-X", 0x11);
    install(set);
    exchangeWithFailingRestore(3);
    exchangeWithFailingRestore(2);
    ASSERT_EQ(entries(), 2u);

    backend->modify([](DriveSet& s) { s.moveDrive(2, 3); });
    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    EXPECT_EQ(result.restored, 0) << report.str();
    EXPECT_EQ(result.left, 2);
    for (int number : {2, 3}) EXPECT_TRUE(IsOwnSector(sectorOf(number).data(), wire::kSignatureWord)) << number;

    backend->modify([](DriveSet& s) { s.moveDrive(2, 3); });
    EXPECT_EQ(RestoreJournal(report).restored, 2) << report.str();
    EXPECT_EQ(sectorOf(2), Filled(0x11));
    EXPECT_EQ(sectorOf(3), Filled(0x22));
}

// A disk that nothing but its path identifies: no model and serial, and no
// fingerprint. Our frame left in its sector holds nothing of anyone's, so
// the next start puts its saved content back.
struct UnidentifiedCase {
    const char* name;
    void (*make)(DriveSet&, int number);
};

void PrintTo(const UnidentifiedCase& c, std::ostream* os) { *os << c.name; }

void BlankLba0(DriveSet& set, int number) { set.mediaOf(number)->setSector(0, Sector{}); }
void UnreadableLba1(DriveSet& set, int number) {
    emu::DriveFaults faults = set.drive(number).faults;
    faults.unreadableSectors = {1};
    set.setFaults(number, faults);
}

class Unidentified : public JournalOnEmulator, public ::testing::WithParamInterface<UnidentifiedCase> {};

TEST_P(Unidentified, GetsItsSectorBackAtTheNextStart) {
    DriveSet set = SystemDiskScenario();
    PlugUsbDisk(set, 2, "DISK-X", 0x11);
    GetParam().make(set, 2);
    install(set);
    exchangeWithFailingRestore(2);
    ASSERT_EQ(entries(), 1u);
    ASSERT_TRUE(IsOwnSector(sectorOf(2).data(), wire::kSignatureWord));

    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).restored, 1) << report.str();
    EXPECT_EQ(sectorOf(2), Filled(0x11));
    EXPECT_EQ(entries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, Unidentified,
                         ::testing::Values(UnidentifiedCase{"BlankLba0", BlankLba0},
                                           UnidentifiedCase{"UnreadableLba1", UnreadableLba1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A controller's own frames in its command sector ------------------------------------

constexpr int kControllerDrive = 2;  // the Mirror's drive, the last through which the controller answers
const char* const kControllerPath = "\\\\.\\PhysicalDrive2";

// The system disk, and a controller with a single disk (drive 1) and a
// Mirror (drive 2); each drive holds data of its own in sector 62.
DriveSet ControllerScenario() {
    DriveSet set = emu::test::mirrorScenario();
    for (int number : {0, 1, 2}) set.mediaOf(number)->setSector(kCommandSector, Filled(static_cast<uint8_t>(0x40 + number)));
    return set;
}

class ControllerFrames : public JournalOnEmulator {
public:
    void start() {
        install(ControllerScenario());
        ASSERT_EQ(EnumerateControllers(nullptr), 1);
        ASSERT_STREQ(Library().slots[0].devicePath, kControllerPath);
        ASSERT_EQ(Library().slots[0].commandSector, kCommandSector);
        volumeBefore = sectorOf(kControllerDrive);
    }
    void setAnswerOnRead(int read) {
        backend->modify([&](DriveSet& s) {
            emu::DriveFaults faults = s.drive(kControllerDrive).faults;
            faults.answerOnRead = read;
            s.setFaults(kControllerDrive, faults);
        });
    }
    // A disk plugged into the free port 3, which raises the controller's event flags.
    void plugDisk() {
        backend->modify([](DriveSet& s) { s.plugDisk(0, 3, emu::test::diskSpec("DISK D", "SERIAL-D")); });
    }

    Sector volumeBefore{};
};

// A command sent outside a guarded exchange leaves its request or reply in
// the command sector; the next guarded exchange there (a change check after
// a disk was plugged in) must neither run it again nor write it to the volume.
struct LeftFrameCase {
    const char* name;
    wire::Command command;
    int answerOnRead;  // the reply shows on this read after the frame
};

void PrintTo(const LeftFrameCase& c, std::ostream* os) { *os << c.name; }

class LeftFrame : public ControllerFrames, public ::testing::WithParamInterface<LeftFrameCase> {};

TEST_P(LeftFrame, TheNextGuardedExchangeLeavesTheVolumeAndTheControllerAlone) {
    const LeftFrameCase& c = GetParam();
    start();
    setAnswerOnRead(c.answerOnRead);
    std::vector<uint8_t> command(2 + wire::kConfigBlockSize, 0);
    command[0] = c.command.cls;
    command[1] = c.command.code;
    if (c.command == wire::kCmdClearEvents) std::fill(command.begin() + 2, command.begin() + 12, 0xFF);
    auto drive = OpenPhysicalDrive(kControllerDrive);
    emu::test::sendAt(drive.get(), kCommandSector, command.data(), command.size());
    drive.reset();

    plugDisk();
    const auto flagsAfterPlug = now().controller(0).eventFlags;
    ASSERT_NE(flagsAfterPlug, (std::array<uint8_t, 10>{}));
    DetectHardwareChange();

    EXPECT_EQ(sectorOf(kControllerDrive), volumeBefore);
    EXPECT_EQ(now().controller(0).eventFlags, flagsAfterPlug) << "a stale command ran again";
    EXPECT_EQ(entries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, LeftFrame,
                         ::testing::Values(LeftFrameCase{"StatusReply", wire::kCmdGetStatus, 1},
                                           LeftFrameCase{"ConfigurationReplyNeverRead", wire::kCmdWriteConfig, 1},
                                           LeftFrameCase{"EventClearingNotAnsweredYet", wire::kCmdClearEvents, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerFrames, TheStatusOfTheControllerThenAHotPlugAndAChangeCheckLeaveTheVolumeAsItWas) {
    start();
    CONTROLLER_STATUS status{};
    ASSERT_TRUE(GetControllerStatus(0, &status));
    plugDisk();
    DetectHardwareChange();
    EXPECT_EQ(sectorOf(kControllerDrive), volumeBefore);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(ControllerFrames, APollThatWakesTheControllerUpLeavesNoEntry) {
    start();
    backend->modify([](DriveSet& s) {
        s.setStrictWakeup(true);
        s.raiseEvents(0, 0, 0x01);
    });
    int32_t kind = -1;
    EXPECT_TRUE(PollControllerEvents(0, &kind));
    EXPECT_EQ(now().controller(0).eventFlags[0], 0);
    EXPECT_EQ(sectorOf(kControllerDrive), volumeBefore);
    EXPECT_EQ(entries(), 0u);
    std::ostringstream report;
    EXPECT_EQ(RestoreJournal(report).left, 0) << report.str();
}

// An exchange cut short left the volume's content in the journal; the next
// exchange finds our own reply in the sector and puts the journal's content
// back, or keeps the entry when that fails again.
class EarlierEntry : public ControllerFrames, public ::testing::WithParamInterface<bool> {};

TEST_P(EarlierEntry, OutlivesTheNextExchangeUntilItsContentIsBack) {
    const bool restoreFailsAgain = GetParam();
    install(ControllerScenario());
    volumeBefore = sectorOf(kControllerDrive);
    exchangeWithFailingRestore(kControllerDrive);
    ASSERT_EQ(entries(), 1u);
    auto drive = OpenPhysicalDrive(kControllerDrive);
    const uint8_t getStatus[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
    ASSERT_TRUE(emu::test::sendAt(drive.get(), kCommandSector, getStatus, sizeof getStatus));

    const auto askStatus = [&](uint32_t sector) { emu::test::sendAt(drive.get(), sector, getStatus, sizeof getStatus); };
    if (restoreFailsAgain) {
        exchangeWithFailingRestore(kControllerDrive, askStatus);
    } else {
        EXPECT_TRUE(GuardedExchange(drive.get(), askStatus));
    }
    EXPECT_EQ(entries(), restoreFailsAgain ? 1u : 0u);

    std::ostringstream report;
    RestoreJournal(report);
    EXPECT_EQ(sectorOf(kControllerDrive), volumeBefore) << report.str();
    EXPECT_EQ(entries(), 0u) << report.str();
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, EarlierEntry, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "RestoreFailsAgain" : "RestoreWorks");
});

// --- Across runs of the manager ------------------------------------------------------------

constexpr int kMirrorDrive = 1;

// A new user's set: the system disk, and a controller with a Mirror of the
// disks on ports 0 and 1, presented as drive 1, whose sector 62 holds data.
DriveSet NewUsersMirror() {
    DriveSet set;
    set.addPlainDisk(emu::test::diskSpec("SYSTEM DISK", "SYS0001"));
    const int c = set.addController();
    set.plugDisk(c, 0, emu::test::diskSpec("DISK A", "SERIAL-A"));
    set.plugDisk(c, 1, emu::test::diskSpec("DISK B", "SERIAL-B"));
    set.createRaid(c, emu::RaidSpec::onPorts(kLevelMirror, {0, 1}));
    set.mediaOf(kMirrorDrive)->setSector(kCommandSector, BootCode());
    return set;
}

// How the controller answers from some point on: with a reply that fails
// the check, or one that shows only after the last read of a command. It is
// a controller all the same.
struct FailingReply {
    const char* name;
    void (*fault)(emu::DriveFaults&);
};
const FailingReply kFailingReplies[] = {
    {"ErrorReply", [](emu::DriveFaults& f) { f.replyStatus = 0x02; }},
    {"WrongSequence", [](emu::DriveFaults& f) { f.wrongSequence = true; }},
    {"WrongTarget", [](emu::DriveFaults& f) { f.wrongTarget = true; }},
    {"WrongClass", [](emu::DriveFaults& f) { f.wrongClass = true; }},
    {"WrongCode", [](emu::DriveFaults& f) { f.wrongCode = true; }},
    {"LateReply", [](emu::DriveFaults& f) { f.answerOnRead = 4; }},
};

void PrintTo(const FailingReply& c, std::ostream* os) { *os << c.name; }

class AcrossRuns : public KilledRun {
public:
    // A new user's drives in a state directory that outlives each run.
    void startWith(const DriveSet& set) {
        stateDir = scratch / "drives";
        fs::create_directories(stateDir);
        emu::StateDirectory(stateDir).save(set);
        reload();
    }
    // The drives as a new process finds them.
    void reload() {
        backend = std::make_unique<emu::EmulatedBackend>(stateDir);
        SetDriveBackend(backend.get());
    }
    // One run of the manager as the drives see it: the library as a new
    // process has it, the journal's restore, the first scan and one monitor
    // cycle (whose commands are no guarded exchanges). The controllers found.
    int runTheManager() {
        ResetLibraryState();
        SetCommandSignature(wire::kSignatureWord);
        BuildCrcTable();
        std::ostringstream restored;
        RestoreJournal(restored);
        report = restored.str();
        const int found = EnumerateControllers(nullptr);
        DetectHardwareChange();
        int32_t kind = 0;
        PollControllerEvents(0, &kind);
        return found;
    }
    void setFault(int number, void (*fault)(emu::DriveFaults&)) {
        backend->modify([&](DriveSet& s) {
            emu::DriveFaults faults = s.drive(number).faults;
            fault(faults);
            s.setFaults(number, faults);
        });
    }
    // The volume's own sector, under whatever the controller shows in front of it.
    Sector volumeSector() { return now().mediaOf(kMirrorDrive)->sector(kCommandSector); }
    Sector shownSector() {
        auto drive = OpenPhysicalDrive(kMirrorDrive);
        return emu::test::readSector(*drive, kCommandSector);
    }

    fs::path stateDir;
    std::string report;  // what the last run's restore said
};

// How the two runs go apart from the controller's answers.
struct RunsMode {
    const char* name;
    bool journal;
    bool runCutShortBetween;  // a run killed in its first exchange with the Mirror comes between the two
};

void PrintTo(const RunsMode& c, std::ostream* os) { *os << c.name; }

const FailingReply kAnswersWell{"AnswersWell", nullptr};

class Runs : public AcrossRuns, public ::testing::WithParamInterface<std::tuple<FailingReply, RunsMode>> {};

TEST_P(Runs, LeaveTheVolumesCommandSectorAsItWas) {
    const auto& [answers, mode] = GetParam();
    if (!mode.journal) SetJournalDirectory("");
    startWith(NewUsersMirror());
    const Sector before = volumeSector();

    ASSERT_EQ(runTheManager(), 1) << report;
    if (mode.runCutShortBetween) {
        killDuringExchange(stateDir, true, kMirrorDrive);
        reload();
        ASSERT_EQ(entries(), mode.journal ? 1u : 0u);
    }
    if (answers.fault) setFault(kMirrorDrive, answers.fault);
    if (!mode.runCutShortBetween) {
        ASSERT_TRUE(LooksLikeReply(shownSector().data(), wire::kSignatureWord)) << "the first run's last reply";
    }
    EXPECT_EQ(runTheManager(), answers.fault ? 0 : 1) << report;
    EXPECT_EQ(volumeSector(), before) << report;
    EXPECT_EQ(entries(), 0u) << report;
}

std::vector<FailingReply> AnswersOfTheSecondRun() {
    std::vector<FailingReply> all{kAnswersWell};
    all.insert(all.end(), std::begin(kFailingReplies), std::end(kFailingReplies));
    return all;
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, Runs,
                         ::testing::Combine(::testing::ValuesIn(AnswersOfTheSecondRun()),
                                            ::testing::Values(RunsMode{"WithTheJournal", true, false},
                                                              RunsMode{"WithoutTheJournal", false, false},
                                                              RunsMode{"CutShortWithTheJournal", true, true},
                                                              RunsMode{"CutShortWithoutTheJournal", false, true})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// An entry that holds the controller's reply, on a drive without model and
// serial: the start-up check, killed while it asks the drive, adds an entry
// with the reply then showing. Both contents are the controller's: the next
// start drops them.
TEST_F(AcrossRuns, AStartUpCheckKilledOnADriveWithoutIdentityLeavesNoEntryBehind) {
    DriveSet set = NewUsersMirror();
    set.mediaOf(kMirrorDrive)->setSector(0, test::MbrWithFirstPartitionAt(kCommandSector + 1));
    SetFault(set, kMirrorDrive, &emu::DriveFaults::identifyFails, true);
    startWith(set);
    const Sector before = volumeSector();
    const auto showAReply = [&] {
        auto drive = OpenPhysicalDrive(kMirrorDrive);
        const uint8_t getStatus[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
        ASSERT_TRUE(emu::test::sendAt(drive.get(), kCommandSector, getStatus, sizeof getStatus));
    };
    Library().sequenceNumber = 20;  // replies to frames other than the check's first
    showAReply();
    killDuringExchange(stateDir, true, kMirrorDrive);  // the journal keeps that reply
    reload();
    ASSERT_EQ(entries(), 1u);
    showAReply();
    setFault(kMirrorDrive, [](emu::DriveFaults& f) { f.answerOnRead = 2; });
    killDuringStartUpCheck(stateDir);
    reload();
    ASSERT_EQ(entries(), 2u);

    setFault(kMirrorDrive, [](emu::DriveFaults& f) { f.answerOnRead = 1; });
    runTheManager();
    EXPECT_EQ(entries(), 0u) << report;
    EXPECT_EQ(volumeSector(), before) << report;
}

// On a drive that gives its model and serial, an entry with the
// controller's reply saved after one with the volume's data never wins the
// choice: the next exchange puts the volume's data back and drops both.
TEST_F(AcrossRuns, AReplySavedLastNeverWinsOverTheVolumesData) {
    startWith(NewUsersMirror());
    const Sector before = volumeSector();
    killDuringExchange(stateDir, true, kMirrorDrive);  // the journal keeps the volume's data
    reload();
    auto drive = OpenPhysicalDrive(kMirrorDrive);
    const uint8_t getStatus[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
    ASSERT_TRUE(emu::test::sendAt(drive.get(), kCommandSector, getStatus, sizeof getStatus));
    drive.reset();
    killDuringExchange(stateDir, true, kMirrorDrive);  // and then that reply
    reload();
    ASSERT_EQ(entries(), 2u);

    ResetLibraryState();  // the next start's first exchange, as the scan's
    SetCommandSignature(wire::kSignatureWord);
    BuildCrcTable();
    drive = OpenPhysicalDrive(kMirrorDrive);
    EXPECT_TRUE(GuardedExchange(drive.get(), [&](uint32_t sector) {
        EXPECT_TRUE(GetStatusBlock(drive.get(), sector, nullptr));
    }));
    drive.reset();
    EXPECT_EQ(shownSector(), before);
    EXPECT_EQ(entries(), 0u);
}

// A run killed in its first exchange with the Mirror left the volume's data
// in the journal; a status request since (outside any guard, as the
// monitor's are) left its reply showing. The controller answers the
// start-up check badly: it is a controller all the same, and the reply
// never reaches the volume.
class StartUpCheck : public AcrossRuns, public ::testing::WithParamInterface<FailingReply> {};

TEST_P(StartUpCheck, AnsweredBadlyPutsTheVolumesDataBackNotTheReply) {
    startWith(NewUsersMirror());
    const Sector before = volumeSector();
    killDuringExchange(stateDir, true, kMirrorDrive);
    reload();
    ASSERT_EQ(entries(), 1u);
    auto drive = OpenPhysicalDrive(kMirrorDrive);
    const uint8_t getStatus[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
    ASSERT_TRUE(emu::test::sendAt(drive.get(), kCommandSector, getStatus, sizeof getStatus));
    drive.reset();
    ASSERT_TRUE(LooksLikeReply(shownSector().data(), wire::kSignatureWord));
    setFault(kMirrorDrive, GetParam().fault);

    ResetLibraryState();  // the next start
    SetCommandSignature(wire::kSignatureWord);
    std::ostringstream report;
    const JournalRestoreResult result = RestoreJournal(report);
    EXPECT_EQ(volumeSector(), before) << report.str();
    EXPECT_EQ(result.restored, 1) << report.str();
    EXPECT_EQ(entries(), 0u) << report.str();
}

INSTANTIATE_TEST_SUITE_P(SectorJournal, StartUpCheck,
                         ::testing::ValuesIn(kFailingReplies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvan
