// A drive set kept in a state directory: what one holder writes, the next
// one sees; the lock keeps holders apart; a bad state file fails cleanly.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "emulator_fixture.h"
#include "environment.h"
#include "files.h"
#include "state_file.h"

namespace emu::test {
namespace {

using namespace corvan;

// Gives each test a private directory that already holds the mirror scenario. Tests build their
// own EmulatedBackend objects over it, and two backends on one directory play the part of two
// separate programs.
class StateDirectoryTest : public LibrarySession {
protected:
    void SetUp() override {
        LibrarySession::SetUp();
        // The running test's name goes into the directory name, and the process ID keeps test
        // programs that run side by side apart.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');  // a parameterised test's name holds one
        dir = std::filesystem::temp_directory_path() / ("corvan-emu-test-" + std::to_string(::getpid()) + "-" + test);
        // Process IDs are reused, so a directory left by an aborted run may have the same name. It
        // is removed before the new one is filled.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        StateDirectory(dir).save(mirrorScenario());
    }
    void TearDown() override {
        // The session is torn down first, while the directory still exists, and the files go last.
        LibrarySession::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Set in SetUp and gone after TearDown; it is not usable in a constructor.
    std::filesystem::path dir;
};

TEST_F(StateDirectoryTest, WhatOneBackendWritesTheNextOneReads) {
    Sector data;
    data.fill(0x6D);
    const uint8_t command[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
    {
        // The inner block ends the writer and its drives before the reader starts. An open drive
        // holds the lock, so keeping one here would block the next holder.
        EmulatedBackend writer(dir);
        // Covers a plain disk and a RAID set, which keep their sectors in different places of the
        // state.
        for (int n : {0, 2}) {
            auto drive = writer.open(n);
            ASSERT_TRUE(drive);
            ASSERT_TRUE(drive->writeAt(5000 * 512, data.data(), data.size()));
        }
        auto presented = writer.open(1);
        // Leaves a command answered but its reply unread. WriteCommand takes the byte offset of
        // sector 62, not the sector number.
        ASSERT_TRUE(WriteCommand(presented.get(), 62 * 512, 41, command, sizeof command));
    }
    EmulatedBackend reader(dir);
    for (int n : {0, 2}) {
        auto drive = reader.open(n);
        ASSERT_TRUE(drive);
        EXPECT_EQ(readSector(*drive, 5000), data) << n;
    }
    auto presented = reader.open(1);
    uint8_t reply[500];
    // The reader asks with the same sequence and command the writer used, since a reply is
    // accepted by matching them. Success means the pending reply was saved along with the sectors.
    EXPECT_TRUE(ReadReply(presented.get(), 62 * 512, 41, command, reply, sizeof reply))
        << "the reply waits in the sector";
}

TEST_F(StateDirectoryTest, ABackendSeesChangesMadeBesideIt) {
    EmulatedBackend manager(dir);
    // Makes the manager look at the state before the change, so finding drive 3 afterwards proves
    // that it reads the directory again. The scenario fills drives 0 to 2, so the added disk gets
    // number 3.
    EXPECT_FALSE(manager.open(3));
    EmulatedBackend tool(dir);
    tool.modify([](DriveSet& set) { set.addPlainDisk(diskSpec("USB", "USB-1")); });
    auto drive = manager.open(3);
    ASSERT_TRUE(drive);
    EXPECT_EQ(manager.snapshot().identifySerial(3), "USB-1");
}

struct FolderCase {
    // Becomes part of the test's name, so it is limited to letters and digits; the folder itself
    // may hold any characters.
    const char* name;
    const char* folder;  // in UTF-8
};

// GoogleTest finds this by argument lookup and prints the case by name. Without it a failure would
// show the raw bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class EnvironmentDirectory : public StateDirectoryTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(EnvironmentDirectory, TheEnvironmentNamesTheManagersDirectory) {
    // Converting from UTF-8 explicitly keeps the folder name independent of the system's narrow
    // character set. The way back, Utf8FromPath, feeds the variable below.
    const std::filesystem::path named = dir / PathFromUtf8(GetParam().folder);
    std::filesystem::create_directories(named);
    StateDirectory(named).save(mirrorScenario());
    // A null value removes the variable, and without it no backend is made.
    SetEnvironmentValue(kStateDirVariable, nullptr);
    EXPECT_FALSE(backendFromEnvironment());
    SetEnvironmentValue(kStateDirVariable, Utf8FromPath(named).c_str());
    auto backend = backendFromEnvironment();
    // Removed before the assertions, because a failing ASSERT_TRUE leaves the test at once and the
    // variable would then leak into later tests.
    SetEnvironmentValue(kStateDirVariable, nullptr);
    ASSERT_TRUE(backend);
    EXPECT_TRUE(backend->open(2));
}

INSTANTIATE_TEST_SUITE_P(StateDirectory, EnvironmentDirectory,
                         ::testing::Values(FolderCase{"Plain", "plain"}, FolderCase{"Umlaut", "J\u00fcrgen"},
                                           FolderCase{"CjkLetters", "\u5c71\u7530"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateDirectoryTest, ReadingAloneWritesNothing) {
    // Taken after SetUp has saved the scenario, so any later save in this test would show as a
    // different stamp.
    const FileStamp before = StateDirectory(dir).stamp();
    EmulatedBackend backend(dir);
    for (int n = 0; n < kDriveCount; ++n) {
        auto drive = backend.open(n);
        // Most drive numbers are empty in this scenario. Trying them is part of the test, since a
        // failed open must not write either.
        if (!drive) continue;
        EXPECT_TRUE(identify(*drive));
        readSector(*drive, 0);
    }
    EXPECT_EQ(StateDirectory(dir).stamp(), before);
}

TEST_F(StateDirectoryTest, AnOpenDriveHoldsTheLock) {
    EmulatedBackend manager(dir);
    auto drive = manager.open(0);
    ASSERT_TRUE(drive);
    // Written by the other thread and read here while that thread may still run, hence atomic.
    std::atomic<bool> changed{false};
    // The thread makes its own backend, so the two sides meet only through the lock on the
    // directory.
    std::thread tool([&] {
        EmulatedBackend other(dir);
        other.modify([](DriveSet& set) { set.addController(); });
        changed = true;
    });
    // Gives the other thread time to reach the lock. If it is slow the check still passes, so a
    // busy machine cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(changed) << "the change waits for the drive to close";
    // Must come before join: the thread waits for the lock this drive holds, and joining first
    // would block forever.
    drive.reset();
    tool.join();
    EXPECT_TRUE(changed);
    EXPECT_EQ(manager.snapshot().controllerCount(), 2);
}

TEST_F(StateDirectoryTest, ABadStateFileOpensNoDrive) {
    const char* contents[] = {
        "not json",
        R"({"format": "corvan-emu-1", "serialCounter": 0, "drives": [], "controllers": []})",
        R"({"format": "other"})",
    };
    for (const char* text : contents) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the backend reads it.
        std::ofstream(dir / "state.json") << text;
        EmulatedBackend backend(dir);
        // The same bad file shows in two ways: open reports no drive, as for an empty number,
        // while snapshot throws.
        EXPECT_FALSE(backend.open(0)) << text;
        EXPECT_THROW(backend.snapshot(), StateError) << text;
    }
    // Records that refer to what is not there.
    const std::vector<std::function<void(nlohmann::json&)>> breakages = {
        [](nlohmann::json& s) { s["drives"][2]["presented"]["index"] = 4; },
        [](nlohmann::json& s) { s["drives"][2]["presented"]["controller"] = 7; },
        [](nlohmann::json& s) { s["controllers"][0]["ports"][1]["first"]["raidSlot"] = 9; },
        [](nlohmann::json& s) { s["controllers"][0]["raids"][0]["members"][0]["port"] = 5; },
        [](nlohmann::json& s) { s["controllers"][0]["raids"][0]["existence"] = 2; },
        [](nlohmann::json& s) { s["controllers"][0]["ports"][0]["disk"] = nullptr; },
        [](nlohmann::json& s) { s["drives"][0]["plain"]["media"]["sectors"]["0"] = "00"; },
    };
    for (size_t i = 0; i < breakages.size(); ++i) {
        // Starts again from the valid scenario each time, so breakages do not add up and a refusal
        // belongs to the one change made.
        nlohmann::json state = toJson(mirrorScenario().data());
        breakages[i](state);
        std::ofstream(dir / "state.json", std::ios::trunc) << state.dump();
        EXPECT_THROW(StateDirectory(dir).load(), StateError) << "breakage " << i;
    }
}

// Damaged state files as a fuzzer of the loader found them, made small:
// each is refused whole, naming the file and the field, and the backend
// then opens no drive instead of throwing.
struct DamagedState {
    const char* file;
    const char* field;  // as the message names it
};

void PrintTo(const DamagedState& state, std::ostream* out) { *out << state.file; }

class DamagedStateFile : public StateDirectoryTest, public ::testing::WithParamInterface<DamagedState> {
protected:
    // SetUp has already saved a state.json, and without overwrite_existing copy_file would fail on
    // it.
    void placeState(const char* file) {
        std::filesystem::copy_file(std::filesystem::path(DAMAGED_STATES_DIR) / file, dir / "state.json",
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_P(DamagedStateFile, IsRefusedNamingTheFileAndTheField) {
    placeState(GetParam().file);
    // Caught by hand instead of with EXPECT_THROW because the text of the error is examined too.
    // ADD_FAILURE covers the path where nothing is thrown.
    try {
        StateDirectory(dir).load();
        ADD_FAILURE() << "the damaged state loaded";
    } catch (const StateError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find((dir / "state.json").string()), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().field), std::string::npos) << message;
    }
    EmulatedBackend backend(dir);
    ::testing::internal::CaptureStderr();
    // Two opens on one backend meet the same damage, but the capture below must contain a single
    // message.
    EXPECT_FALSE(backend.open(0));
    EXPECT_FALSE(backend.open(1));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(GetParam().field), std::string::npos) << told;
    // The first newline being the last character means exactly one line. Empty output would also
    // satisfy this, because npos equals size() - 1 for size 0, so the check for the field above is
    // needed with it.
    EXPECT_EQ(told.find('\n'), told.size() - 1) << "told once: " << told;
}

INSTANTIATE_TEST_SUITE_P(
    FuzzFindings, DamagedStateFile,
    ::testing::Values(DamagedState{"sector_number_of_20_digits.json", "drives[0].plain.media.sectors"},
                      DamagedState{"flash_page_number_of_20_digits.json", "controllers[0].flash.pages"},
                      DamagedState{"float_beyond_every_count.json", "serialCounter"},
                      DamagedState{"boolean_as_a_count.json", "drives[0].plain.sectors"},
                      DamagedState{"negative_sector_count.json", "drives[0].plain.media.sectorCount"},
                      DamagedState{"sector_count_beyond_48_bit_lba.json", "drives[0].plain.media.sectorCount"},
                      DamagedState{"misspelt_drive_kind.json", "drives[0].kind"},
                      DamagedState{"one_raid_set_on_two_drives.json", "drives[1].presented"},
                      DamagedState{"present_member_on_a_port_without_disk.json", "controllers[0].raids[0].members[0]"},
                      DamagedState{"raid_level_beyond_a_byte.json", "controllers[0].raids[0].level"},
                      DamagedState{"raid_level_unknown.json", "controllers[0].raids[0]: RAID level 9"},
                      DamagedState{"cut_short.json", "parse error"},
                      DamagedState{"number_beyond_a_double.json", "'1e400' at line 1, column 49"}),
    [](const auto& info) {
        // Turns the file name into a legal test name by dropping the extension and the
        // underscores: cut_short.json becomes cutshort.
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::erase(name, '_');
        return name;
    });

// The undamaged twin of the files above loads and presents its set.
TEST_F(DamagedStateFile, TheirUndamagedTwinLoads) {
    // A plain TEST_F has no parameter even on this fixture, so the file is named here and GetParam
    // must not be called.
    placeState("minimal.json");
    const DriveSet set = StateDirectory(dir).load();
    EXPECT_EQ(set.driveOf({0, PresentedKind::RaidSet, 0}), 0);
    EmulatedBackend backend(dir);
    EXPECT_TRUE(backend.open(0));
}

TEST_F(StateDirectoryTest, StateSurvivesAsItWas) {
    DriveSet set = mirrorScenario();
    // The fields get values unlike their defaults, so one that is lost in saving or loading makes
    // a difference in the comparison.
    DriveFaults faults;
    faults.readFails = faults.identifyFails = true;
    faults.answerOnRead = 3;
    faults.unreadableSectors = {1, 7};
    set.setFaults(2, faults);
    set.controller(0).id = 12;
    SpiFlash& flash = set.controller(0).flash;
    // Stores one page under number 3, and the program record below starts at that page's address,
    // 3 * kFlashPageSize.
    flash.pages[3] = std::vector<uint8_t>(kFlashPageSize, 0x5A);
    flash.programs = {{3 * kFlashPageSize, 256}};
    flash.eraseBusyPolls = 7;
    flash.busyPollsLeft = 2;
    flash.failingOpcode = 0x02;
    DiskSpec gpt = diskSpec("GPT", "GPT-1");
    gpt.layout.scheme = PartitionScheme::Gpt;
    gpt.layout.firstLba = 34;
    set.addPlainDisk(gpt);
    StateDirectory(dir).save(set);
    // Compares the JSON forms of both sets. A new field is therefore covered once toJson writes it
    // and a value is given to it above.
    EXPECT_EQ(toJson(StateDirectory(dir).load().data()), toJson(set.data()));
}

TEST_F(StateDirectoryTest, CountersTellEachOperation) {
    EmulatedBackend backend(dir);
    {
        // The block closes the drive again, so its lock is released before the opens that follow.
        auto drive = backend.open(0);
        readSector(*drive, 0);
        readSector(*drive, 1);
        Sector s{};
        drive->writeAt(100 * 512, s.data(), s.size());
    }
    EXPECT_FALSE(backend.open(9));
    // A leading zero is not accepted as a drive number. The path is not counted as a failed open
    // either: the total below has one, and that belongs to drive 9.
    EXPECT_FALSE(backend.openPath("\\\\.\\PhysicalDrive09"));
    EXPECT_TRUE(backend.openPath(backend.devicePath(2)));
    EXPECT_EQ(backend.devicePath(2), "\\\\.\\PhysicalDrive2");

    // The order of the values shows in the calls made: opens, failed opens, reads, writes. Drive 0
    // was opened once, read twice and written once.
    EXPECT_EQ(backend.counters(0), (DriveCounters{1, 0, 2, 1, 0}));
    EXPECT_EQ(backend.counters(9), (DriveCounters{0, 1, 0, 0, 0}));
    EXPECT_EQ(backend.counters(2), (DriveCounters{1, 0, 0, 0, 0}));
    // The sum over the drives: opens of 0 and 2, the failed open of 9, and the reads and the write
    // of drive 0.
    EXPECT_EQ(backend.totalCounters(), (DriveCounters{2, 1, 2, 1, 0}));
    backend.resetCounters();
    EXPECT_EQ(backend.totalCounters(), DriveCounters{});
}

}  // namespace
}  // namespace emu::test
