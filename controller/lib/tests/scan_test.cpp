/*
 * Runs enumeration, IDENTIFY and change detection against emulated drives and checks the
 * snapshots, the library's tables and the drive contents they leave behind. The change tests
 * enumerate once for a baseline, alter the drives, call DetectHardwareChange() and enumerate
 * again, which clears the flag a detected change has raised. In the layout strings a position is a
 * drive number: P is a plain disk, a dot an unused number, and another letter a drive of the
 * controller with that letter. Commands travel through sectors of the drives themselves, so many
 * tests also compare disk contents before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulated_library.h"
#include "library_state.h"
#include "queries.h"
#include "scan.h"

namespace corvan {
namespace {

using test::PlainDiskContents;
using test::Disk;
using test::Val;
using test::EmulatedLibrary;
using test::LayoutSet;

class Scan : public EmulatedLibrary {
protected:
    // Fills the caller's snapshots; the library keeps its own copies, which tests read through
    // Library().
    int32_t enumerate() { return EnumerateControllers(snapshots); }

    // The emulated controller that presents drive `number`.
    const emu::Controller& controllerAt(int number) {
        // Kept in a member because the returned reference points into it; the next call replaces
        // it.
        set = now();
        return set.controller(set.drive(number).presented.controller);
    }

    // Starts zeroed, so entries beyond the controllers found can be compared with an empty record.
    CONTROLLER_INFO snapshots[kMaxControllers]{};
    emu::DriveSet set;
};

// A change that involves no controller, for tests of how detection treats ordinary disks.
void AddPlainDisk(emu::DriveSet& s) { s.addPlainDisk(Disk("USB-STICK")); }

// --- Identification ------------------------------------------------------------------

struct ScanCase {
    const char* name;
    const char* layout;
    // Listed by controller index, in the order the controllers are first met. In "PAPA" controller
    // A is on drives 1 and 3, and the entry is 3, the later one.
    std::vector<int> reachedThrough;  // per recorded controller: its drive
    std::vector<int> ignoredDrives;   // drives of controllers not recorded
};

class ScanLayouts : public Scan, public ::testing::WithParamInterface<ScanCase> {};

// Checks the caller's snapshots, the library's slots and the ids stored in the controllers against
// the same list, and that plain disks come through unchanged.
TEST_P(ScanLayouts, EachControllerOnceReachedThroughItsLastDrive) {
    const ScanCase& c = GetParam();
    install(LayoutSet(c.layout));
    const auto before = PlainDiskContents(now());

    ASSERT_EQ(enumerate(), static_cast<int32_t>(c.reachedThrough.size()));
    for (size_t i = 0; i < c.reachedThrough.size(); ++i) {
        SCOPED_TRACE(i);
        const int drive = c.reachedThrough[i];
        // Ids are given out from 10 in index order, so the second controller gets 11.
        const uint16_t id = static_cast<uint16_t>(10 + i);
        EXPECT_EQ(Val(snapshots[i].controllerId), id);
        EXPECT_EQ(snapshots[i].marker, 0xFF);
        EXPECT_STREQ(snapshots[i].devicePath, PathOf(drive).c_str());
        EXPECT_STREQ(Library().slots[i].devicePath, PathOf(drive).c_str());
        EXPECT_EQ(Library().slots[i].controllerIndex, i);
        EXPECT_EQ(Library().slots[i].commandSector, 62u);
        EXPECT_EQ(controllerAt(drive).id, id);
    }
    for (size_t i = c.reachedThrough.size(); i < kMaxControllers; ++i) {
        const CONTROLLER_INFO empty{};
        EXPECT_EQ(std::memcmp(&snapshots[i], &empty, sizeof empty), 0) << i;
    }
    // A controller beyond the fourth is not given an id and keeps 0.
    for (int drive : c.ignoredDrives) EXPECT_EQ(controllerAt(drive).id, 0) << drive;
    EXPECT_EQ(Library().nextId, 10 + c.reachedThrough.size());
    EXPECT_EQ(PlainDiskContents(now()), before);
}

// In "AEBCDA" the four places go to A, E, B and C, and D on drive 4 is left out. A's second drive
// comes after that, yet still replaces drive 0 as the way to A, because A already has a place.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ScanLayouts,
    ::testing::Values(ScanCase{"NoController", "PP.P", {}, {}},
                      ScanCase{"OneControllerTwoDrives", "PAPA", {3}, {}},
                      ScanCase{"InterleavedControllers", "ABAB", {2, 3}, {}},
                      ScanCase{"InterleavedWithPlainDisks", "APBPPAB", {5, 6}, {}},
                      ScanCase{"FifthControllerIgnored", "ABCDPE", {0, 1, 2, 3}, {5}},
                      ScanCase{"FifthAmongTheOthers", "AEBCDA", {5, 1, 2, 3}, {4}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Scan, OneControllerWithTwoRaidSetsIsReachedThroughTheLaterDrive) {
    emu::DriveSet layout;
    layout.addPlainDisk(Disk("SYSTEM"), 0);
    const int c = layout.addController();
    // The member disks are not presented as drives, so the controller can be reached through its
    // two sets alone.
    for (int port = 0; port < 4; ++port) layout.plugDisk(c, port, Disk("M" + std::to_string(port)), emu::kNotPresented);
    emu::RaidSpec first = emu::RaidSpec::onPorts(kLevelMirror, {0, 1});
    // The set created first gets the higher drive number. This shows that the drive number decides
    // which path is kept, not the order of the sets.
    first.driveNumber = 4;
    emu::RaidSpec second = emu::RaidSpec::onPorts(kLevelStripe, {2, 3});
    second.driveNumber = 2;
    layout.createRaid(c, first);
    layout.createRaid(c, second);
    install(layout);

    ASSERT_EQ(enumerate(), 1);
    EXPECT_STREQ(snapshots[0].devicePath, PathOf(4).c_str());
    EXPECT_EQ(CountRaids(&snapshots[0], nullptr), 2);
    EXPECT_EQ(CountDisks(&snapshots[0], nullptr), 4);
}

TEST_F(Scan, AConfiguredControllersIdGoesToTheFirstControllerThatNeedsOne) {
    install(LayoutSet("ABC"));
    ASSERT_EQ(enumerate(), 3);
    EXPECT_EQ(Library().nextId, 13);

    // As a configuration request on the controller with id 12 leaves it.
    Library().reuseId = 12;
    // Both fields are needed: the id to give out again and the flag that says it is waiting.
    Library().reuseFlag = 1;
    ASSERT_EQ(enumerate(), 3);
    EXPECT_EQ(Val(snapshots[0].controllerId), 12);
    // The counter moves on even for the controller that takes the reused id. It goes from 13 to 14
    // there, so 13 is passed over and the others get 14 and 15.
    EXPECT_EQ(Val(snapshots[1].controllerId), 14);
    EXPECT_EQ(Val(snapshots[2].controllerId), 15);
    EXPECT_EQ(Library().nextId, 16);
    // The id is handed out once; with the flag still set, a later scan would give it out again.
    EXPECT_EQ(Library().reuseFlag, 0);
}

TEST_F(Scan, TheFirstScanFillsTheDriveTablesAndClearsPendingEvents) {
    install(LayoutSet("P.A"));
    // Events pending from before the first scan have no older snapshot to be compared with, so the
    // scan clears them and makes both snapshots equal.
    change([](emu::DriveSet& s) { s.raiseEvents(0, 0, 0x01); });

    ASSERT_EQ(enumerate(), 1);
    EXPECT_EQ(now().controller(0).eventFlags[0], 0);
    EXPECT_EQ(std::memcmp(&Library().previousInfo[0], &Library().currentInfo[0], sizeof(CONTROLLER_INFO)), 0);
    EXPECT_EQ(Library().scanCounter, 1);
    // Drives 0 and 2 exist; number 1 is the gap in "P.A" and must stay unidentified.
    for (int d : {0, 2}) {
        SCOPED_TRACE(d);
        const DRIVE_ENTRY& entry = Library().currentDrives[d];
        EXPECT_EQ(entry.identified, 1);
        EXPECT_STREQ(entry.devicePath, PathOf(d).c_str());
        EXPECT_EQ(std::memcmp(&entry, &Library().freshDrives[d], sizeof entry), 0);
    }
    // The blank after DISK is kept because it shares a two-byte word with the K.
    EXPECT_EQ(std::string(Library().currentDrives[0].model, 14), std::string("EMU SATA DISK ", 14));
    EXPECT_EQ(Library().currentDrives[1].identified, 0);
}

TEST_F(Scan, DrivesWhoseExchangeFailsAreLeftAsTheyWere) {
    install(LayoutSet("PPPA"));
    // Three ways for an exchange to fail: the sector cannot be read, it cannot be written, or the
    // controller gives no answer. Drive 2 is left without a fault.
    emu::DriveFaults unreadable, unwritable, silent;
    unreadable.readFails = true;
    unwritable.writeFails = true;
    silent.answerOnRead = 0;
    change([&](emu::DriveSet& s) {
        s.setFaults(0, unreadable);
        s.setFaults(1, unwritable);
        s.setFaults(3, silent);
    });
    // The silent controller's drive too: its command sector was only borrowed.
    const auto mediaOf = [](const emu::DriveSet& s, int n) { return s.mediaOf(n)->storedSectors(); };
    emu::DriveSet before = now();

    // The silent controller does not count as found, so nothing is recorded.
    EXPECT_EQ(enumerate(), 0);
    EXPECT_EQ(PlainDiskContents(now()), PlainDiskContents(before));
    EXPECT_EQ(mediaOf(now(), 3), mediaOf(before, 3));

    // The extra disk makes the drive list differ, so detection goes on to question the controllers
    // and borrows sectors a second time.
    change(AddPlainDisk);
    before = now();
    EXPECT_TRUE(DetectHardwareChange());
    EXPECT_EQ(PlainDiskContents(now()), PlainDiskContents(before));
    EXPECT_EQ(mediaOf(now(), 3), mediaOf(before, 3));
}

// --- IDENTIFY ------------------------------------------------------------------------

struct ModelCase {
    const char* model;
    std::string expected;  // 40 bytes in reading order
};

class IdentifyModels : public Scan, public ::testing::WithParamInterface<ModelCase> {};

// The text is cut at the first word that is two blanks, not at the first two blanks in a row. "A
// B" splits into "A " and " B" and stays whole, while the second word of "AB  CD" ends it after
// "AB".
TEST_P(IdentifyModels, ReadingOrderUpToTheFirstWordOfTwoBlanks) {
    emu::DriveSet layout;
    layout.addPlainDisk(Disk("S1234567890", 100, GetParam().model), 0);
    install(layout);
    auto drive = OpenPhysicalDrive(0);
    uint8_t identity[kDriveIdentitySize];
    ASSERT_TRUE(IdentifyDrive(drive.get(), identity));

    std::string expected = GetParam().expected;
    // Bytes after the cut are expected to be zero. A model of 40 characters fills the field and
    // has no terminator.
    expected.resize(40, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(identity), 40), expected);
    // The serial keeps the drive's ATA order: "S1234567890" with blanks, pairs swapped.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(identity + 40), 20), "1S32547698 0        ");
}

INSTANTIATE_TEST_SUITE_P(Models, IdentifyModels,
                         ::testing::Values(ModelCase{"WDC WD5000", "WDC WD5000"},
                                           ModelCase{"ODD", "ODD "},
                                           ModelCase{"A  B", "A  B"},
                                           ModelCase{"AB  CD", "AB"},
                                           ModelCase{"1234567890123456789012345678901234567890",
                                                     "1234567890123456789012345678901234567890"}));

TEST_F(Scan, IdentifySendsTheIdentifyBlockOfTheSmartPassThrough) {
    // A stand-alone drive that keeps the request and fails the call, so the test sees the input
    // block without needing an answer.
    struct RecordingDrive : OpenDrive {
        SMART_IN_PARAMS seen{};
        bool readAt(int64_t, void*, size_t) override { return false; }
        bool writeAt(int64_t, const void*, size_t) override { return false; }
        bool smartReceive(const SMART_IN_PARAMS& in, uint8_t*, size_t outSize) override {
            seen = in;
            // 512 bytes of identity data behind the 16-byte header of the SMART output block.
            EXPECT_EQ(outSize, 528u);
            return false;
        }
    } drive;
    uint8_t identity[kDriveIdentitySize];
    // A failed pass-through must be reported as a failure.
    EXPECT_FALSE(IdentifyDrive(&drive, identity));

    SMART_IN_PARAMS expected{};
    expected.bufferSize = 512;
    expected.registers.sectorCount = 1;
    expected.registers.driveHead = 0xA0;
    // 0xEC is the ATA command IDENTIFY DEVICE. The comparison below covers the whole block, so
    // fields not set here must be zero.
    expected.registers.command = 0xEC;
    EXPECT_EQ(std::memcmp(&drive.seen, &expected, sizeof expected), 0);
}

// --- Change detection ------------------------------------------------------------------

struct ChangeCase {
    const char* name;
    const char* layout;
    std::function<void(emu::DriveSet&)> change;
    bool expected;
    // Used when a change is expected; otherwise the test does not enumerate again.
    int controllersAfterwards;  // from the enumeration that follows a change
};

class DriveChanges : public Scan, public ::testing::WithParamInterface<ChangeCase> {};

// The first enumeration provides the baseline. Detection may question controllers, so plain disks
// are compared around it as well.
TEST_P(DriveChanges, ANewEnumerationOnlyWhenTheControllersDiffer) {
    const ChangeCase& c = GetParam();
    install(LayoutSet(c.layout));
    enumerate();
    change(c.change);
    const auto before = PlainDiskContents(now());

    EXPECT_EQ(DetectHardwareChange(), c.expected);
    EXPECT_EQ(Library().changedFlag, c.expected ? 1 : 0);
    EXPECT_EQ(PlainDiskContents(now()), before);
    if (c.expected) {
        EXPECT_EQ(enumerate(), c.controllersAfterwards);
    }
    // Zero in both cases: it was not raised, or the second enumeration has cleared it.
    EXPECT_EQ(Library().changedFlag, 0);
}

// An added plain disk is absorbed when one controller is recorded but reported when there are two.
// A further drive of the recorded controller is no change either, whereas a recorded controller
// that no longer answers, answers through a different drive or is joined by a new one is.
INSTANTIATE_TEST_SUITE_P(
    Changes, DriveChanges,
    ::testing::Values(
        ChangeCase{"PlainDiskWithOneController", "PA", AddPlainDisk, false, 1},
        ChangeCase{"PlainDiskWithTwoControllers", "PAB", AddPlainDisk, true, 2},
        ChangeCase{"PlainDiskRemoved", "PPA", [](emu::DriveSet& s) { s.removePlainDisk(1); }, false, 1},
        ChangeCase{"AnotherDriveOfTheRecordedController", "PA",
                   [](emu::DriveSet& s) { s.plugDisk(0, 1, Disk("NEW")); }, false, 1},
        ChangeCase{"NoDriveAnswers", "PA", [](emu::DriveSet& s) { s.unplugDisk(0, 0); }, true, 0},
        ChangeCase{"ANewController", "PA",
                   [](emu::DriveSet& s) { s.plugDisk(s.addController(), 0, Disk("NEW")); }, true, 2},
        // The recorded drive went away and a plain disk took its number: the
        // controller still answers through its other drive.
        ChangeCase{"AnotherDiskTookTheRecordedDrive", "PAA",
                   [](emu::DriveSet& s) {
                       s.unplugDisk(0, 1);
                       s.addPlainDisk(Disk("TAKES-2"), 2);
                   },
                   true, 1},
        ChangeCase{"ControllerMovedToAnotherDrive", "PA", [](emu::DriveSet& s) { s.moveDrive(1, 3); }, true, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(Scan, AfterTheRecordedDriveIsTakenTheControllerIsReachedThroughItsOtherDrive) {
    install(LayoutSet("PAA"));
    enumerate();
    change([](emu::DriveSet& s) {
        // The plain disk now sits at the number recorded for the controller, so the stored path
        // leads to a disk that must be left as it is.
        s.unplugDisk(0, 1);
        s.addPlainDisk(Disk("TAKES-2"), 2);
    });
    const auto before = PlainDiskContents(now());
    ASSERT_TRUE(DetectHardwareChange());
    ASSERT_EQ(enumerate(), 1);
    // Drive 1 is the one left to the controller; the path recorded before was drive 2.
    EXPECT_STREQ(Library().slots[0].devicePath, PathOf(1).c_str());
    EXPECT_EQ(PlainDiskContents(now()), before);
}

TEST_F(Scan, AnIdleCycleCostsOneIdentifyPerDriveAndNothingElse) {
    install(LayoutSet("PAP.A"));
    enumerate();
    // Leaves out the cost of the first enumeration, so the totals belong to the idle cycle.
    backend.resetCounters();

    EXPECT_FALSE(DetectHardwareChange());
    const emu::DriveCounters total = backend.totalCounters();
    EXPECT_EQ(total.identifies, 4);
    EXPECT_EQ(total.opens, 4);
    // Without reads and writes there was no exchange with a controller: equal IDENTIFY results are
    // enough to end the cycle.
    EXPECT_EQ(total.reads, 0);
    EXPECT_EQ(total.writes, 0);
    // One step for the enumeration and one for the detection.
    EXPECT_EQ(Library().scanCounter, 2);
}

// The failed IDENTIFY makes the drive table differ, which leads to a query of the controllers. The
// recorded one still answers, so no change is reported.
TEST_F(Scan, ADriveThatStopsAnsweringIdentifyIsAChangeTheControllersAbsorb) {
    install(LayoutSet("PA"));
    enumerate();
    emu::DriveFaults faults;
    faults.identifyFails = true;
    change([&](emu::DriveSet& s) { s.setFaults(0, faults); });
    backend.resetCounters();
    EXPECT_FALSE(DetectHardwareChange());
    EXPECT_GT(backend.totalCounters().writes, 0);  // the controllers were asked
    EXPECT_EQ(Library().currentDrives[0].identified, 0);
}

// With no earlier scan there is nothing to compare with, so drives are not even opened.
TEST_F(Scan, ChangeDetectionBeforeTheFirstScanOnlyCounts) {
    install(LayoutSet("PA"));
    EXPECT_FALSE(DetectHardwareChange());
    EXPECT_EQ(backend.totalCounters().opens, 0);
    EXPECT_EQ(Library().scanCounter, 1);
}

// --- Previous snapshots --------------------------------------------------------------------

TEST_F(Scan, AControllerWithPendingEventsKeepsItsOwnPreviousSnapshotWhenItMovesIndex) {
    install(LayoutSet("A.B"));
    ASSERT_EQ(enumerate(), 2);
    // Copied now because the next scan overwrites the library's array and puts B at index 0.
    const CONTROLLER_INFO oldB = Library().previousInfo[1];

    // B gets a second disk (not presented) and raises events; A's drive moves
    // behind B's, so B comes first in the next scan.
    change([](emu::DriveSet& s) {
        s.plugDisk(1, 1, Disk("B-NEW"), emu::kNotPresented);
        s.moveDrive(0, 5);
    });
    ASSERT_TRUE(DetectHardwareChange());
    ASSERT_EQ(enumerate(), 2);

    const CONTROLLER_INFO& previousB = Library().previousInfo[0];
    EXPECT_STREQ(Library().currentInfo[0].devicePath, PathOf(2).c_str());
    EXPECT_EQ(Library().currentInfo[0].ports[1].state, kPortSingleDisk);
    // The old port states are kept, so the new disk on port 1 shows as a difference from the
    // current snapshot. The id and device path, by contrast, are brought up to date.
    EXPECT_EQ(std::memcmp(previousB.ports, oldB.ports, sizeof oldB.ports), 0);
    EXPECT_EQ(Val(previousB.controllerId), Val(Library().currentInfo[0].controllerId));
    EXPECT_STREQ(previousB.devicePath, PathOf(2).c_str());
    // A had no events: its previous snapshot is its current one.
    EXPECT_EQ(std::memcmp(&Library().previousInfo[1], &Library().currentInfo[1], sizeof(CONTROLLER_INFO)), 0);
}

TEST_F(Scan, ANewControllerWithPendingEventsStartsFromItsCurrentSnapshot) {
    install(LayoutSet("A"));
    ASSERT_EQ(enumerate(), 1);
    change([](emu::DriveSet& s) {
        // A makes room at drive 0, so the new controller takes index 0, where A's snapshot was
        // kept before.
        s.moveDrive(0, 3);
        s.plugDisk(s.addController(), 0, Disk("NEW"), 0);  // raises its events
    });
    ASSERT_TRUE(DetectHardwareChange());
    ASSERT_EQ(enumerate(), 2);
    // The new controller must not inherit A's old snapshot from that index. Having none of its
    // own, it starts with previous equal to current.
    EXPECT_EQ(std::memcmp(&Library().previousInfo[0], &Library().currentInfo[0], sizeof(CONTROLLER_INFO)), 0);
}

}  // namespace
}  // namespace corvan
