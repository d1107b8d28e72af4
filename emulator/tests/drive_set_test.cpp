// The drive set's model: which drives a controller presents and where, and
// how plugging, pulling and RAID sets change ports and slots.
#include <nlohmann/json.hpp>

#include "emulator_fixture.h"
#include "state_file.h"

namespace emu::test {
namespace {

using namespace corvan;

// Changes a DriveSet directly, without frames or a backend, and checks how ports, RAID slots,
// event flags and drive numbers follow. The two helpers here name what a controller presents, and
// driveOf turns that into the current drive number, or -1 when it is not presented. Creating a set
// withdraws its members' drives before the set gets a number, and deleting it or pulling its last
// disk reverses or ends that. Flags build up from call to call, so tests that measure one change
// clear them first.
Presented single(int c, int port) { return {c, PresentedKind::SingleDisk, port}; }
Presented raidSet(int c, int slot) { return {c, PresentedKind::RaidSet, slot}; }

// The three disks first become drives 1, 2 and 3. The Mirror over ports 1 and 2 releases 2 and 3
// and takes the lower one, which leaves 3 empty. Its size is that of a whole disk, as the scenario
// gives no member size.
TEST(DriveSetTest, PresentedDrivesTakeTheNextFreeNumbers) {
    DriveSet set = mirrorScenario();
    EXPECT_EQ(set.drive(0).kind, DriveKind::Plain);
    EXPECT_EQ(set.driveOf(single(0, 0)), 1);
    EXPECT_EQ(set.driveOf(raidSet(0, 0)), 2) << "the members' own drives went away";
    EXPECT_EQ(set.driveOf(single(0, 1)), -1);
    EXPECT_EQ(set.drive(3).kind, DriveKind::Empty);

    const Controller& ctl = set.controller(0);
    EXPECT_EQ(ctl.ports[1].state, kPortRaidMember);
    EXPECT_TRUE(ctl.ports[2].first.flag);
    EXPECT_EQ(ctl.ports[2].first.memberIndex, 1);
    EXPECT_EQ(ctl.raids[0].size, ctl.ports[1].disk->capacityUnits());
    EXPECT_EQ(ctl.eventFlags[0], 0x07) << "a disk change per port";
    EXPECT_EQ(ctl.eventFlags[4], 0x01) << "a set change in slot 0";
}

// An explicit number is used as given, even if lower ones are free; without one, the lowest free
// number is taken. With 0, 3, 4 and 5 in use, disk "C" therefore becomes drive 1.
TEST(DriveSetTest, TestsChooseTheDriveOrder) {
    DriveSet set;
    set.addPlainDisk(diskSpec("SYS", "S0"));
    const int first = set.addController();
    const int second = set.addController();
    set.plugDisk(first, 0, diskSpec("A", "A1"), 5);
    set.plugDisk(second, 0, diskSpec("B", "B1"), 3);
    set.addPlainDisk(diskSpec("USB", "U1"), 4);
    set.plugDisk(first, 1, diskSpec("C", "C1"));
    EXPECT_EQ(set.driveOf(single(first, 0)), 5);
    EXPECT_EQ(set.driveOf(second == 1 ? single(1, 0) : single(0, 0)), 3);
    EXPECT_EQ(set.driveOf(single(first, 1)), 1);

    // Moving leaves a gap at 5; the other drives do not shift down to fill it.
    set.moveDrive(5, 2);
    EXPECT_EQ(set.driveOf(single(first, 0)), 2);
    EXPECT_EQ(set.drive(5).kind, DriveKind::Empty);
    EXPECT_THROW(set.plugDisk(first, 2, diskSpec("D", "D1"), 4), Error) << "drive 4 is in use";
}

// Striped, mirrored and parity levels cut their members to the smallest disk, so a Stripe of 100
// and 200 GB is 2 * 2980 = 5960 units. JBOD lets each disk keep its own size and adds them up.
// RAID 5 over three disks loses one member to parity, and RAID 10 over four gives two.
TEST(DriveSetTest, SizesFollowTheLevel) {
    struct Case {
        uint8_t level;
        std::vector<uint64_t> gigabytes;
        uint32_t memberSize;
        uint32_t setSize;
    };
    const uint32_t u100 = static_cast<uint32_t>(sectorsForGigabytes(100) / kUnitSectors);  // 2980
    const uint32_t u200 = static_cast<uint32_t>(sectorsForGigabytes(200) / kUnitSectors);
    const Case cases[] = {
        {kLevelStripe, {100, 200}, u100, 2 * u100},
        {kLevelMirror, {200, 100}, u100, u100},
        {kLevelJbod, {100, 200}, u100, u100 + u200},
        {kLevelRaid5, {100, 100, 200}, u100, 2 * u100},
        {kLevelRaid10, {100, 100, 100, 100}, u100, 2 * u100},
    };
    for (const Case& c : cases) {
        DriveSet set;
        set.addController();
        std::vector<int> ports;
        for (size_t p = 0; p < c.gigabytes.size(); ++p) {
            set.plugDisk(0, static_cast<int>(p), diskSpec("D", "", c.gigabytes[p]));
            ports.push_back(static_cast<int>(p));
        }
        const int slot = set.createRaid(0, RaidSpec::onPorts(c.level, ports));
        const RaidSet& r = set.controller(0).raids[slot];
        EXPECT_EQ(r.members[0].size, c.memberSize) << int(c.level);
        EXPECT_EQ(r.size, c.setSize) << int(c.level);
        // The medium behind the drive must agree with the size in units. The factor is widened to
        // 64 bits first, so the product cannot wrap for large sets.
        EXPECT_EQ(set.mediaOf(set.driveOf(raidSet(0, slot)))->sectorCount(), uint64_t{c.setSize} * kUnitSectors);
    }
}

// A Mirror can go on without one member, a Stripe cannot, but both keep their slot and their drive
// as long as one disk remains.
TEST(DriveSetTest, APulledMemberLeavesTheSetDegradeOrBroken) {
    struct Case {
        uint8_t level;
        int pulled;
        uint8_t state;
    };
    for (const Case& c : {Case{kLevelMirror, 1, kRaidDegrade}, Case{kLevelStripe, 1, kRaidBroken}}) {
        DriveSet set = mirrorScenario();
        // Frees slot 0 and both disks, so the same ports can carry a set of the level under test.
        set.deleteRaid(0, 0);
        set.createRaid(0, RaidSpec::onPorts(c.level, {1, 2}));
        set.controller(0).eventFlags = {};
        set.unplugDisk(0, c.pulled);
        const RaidSet& r = set.controller(0).raids[0];
        EXPECT_EQ(r.state, c.state);
        // Port 1 was listed first, so the pulled disk is member 0. Its entry stays in the set,
        // marked as missing, and is not removed from the list.
        EXPECT_FALSE(r.members[0].present);
        EXPECT_TRUE(r.members[1].present);
        EXPECT_EQ(set.controller(0).ports[1].state, kPortEmpty);
        EXPECT_EQ(set.controller(0).eventFlags[0], 0x02);
        EXPECT_EQ(set.controller(0).eventFlags[4], 0x01);
        EXPECT_GE(set.driveOf(raidSet(0, 0)), 0) << "the set is still presented";
    }
    DriveSet set = mirrorScenario();
    // The first pull leaves a degraded Mirror, and the second takes its last disk. That releases
    // the slot and the drive number as well.
    set.unplugDisk(0, 1);
    set.unplugDisk(0, 2);
    EXPECT_FALSE(set.controller(0).raids[0].used()) << "a set without any disk is gone";
    EXPECT_EQ(set.driveOf(raidSet(0, 0)), -1);
}

// The membership flags must be cleared along with the set, or the ports would still point at an
// empty slot. The drive numbers are merely required to exist, since this test does not depend on
// their order.
TEST(DriveSetTest, DeletingASetGivesBackSingleDisks) {
    DriveSet set = mirrorScenario();
    set.deleteRaid(0, 0);
    const Controller& ctl = set.controller(0);
    EXPECT_FALSE(ctl.raids[0].used());
    for (int p : {1, 2}) {
        EXPECT_EQ(ctl.ports[p].state, kPortSingleDisk) << p;
        EXPECT_FALSE(ctl.ports[p].first.flag) << p;
        EXPECT_GE(set.driveOf(single(0, p)), 0) << p;
    }
    EXPECT_EQ(set.driveOf(raidSet(0, 0)), -1);
}

// The entry occupies a RAID slot and marks its port as a member, yet the controller presents the
// disk itself. It is therefore looked up as a single disk and identifies with the disk's serial,
// not with the entry's.
TEST(DriveSetTest, OneMemberEntryPresentsTheDisk) {
    DriveSet set;
    set.addController();
    const int slot = set.plugDiskAsEntry(0, 3, diskSpec("E", "ENTRY-1"), 2);
    const Controller& ctl = set.controller(0);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(ctl.ports[3].state, kPortRaidMember);
    EXPECT_EQ(ctl.ports[3].first.raidSlot, 2);
    EXPECT_EQ(ctl.raids[2].existence, kSlotSingleMember);
    ASSERT_EQ(ctl.raids[2].members.size(), 1u);
    EXPECT_EQ(ctl.raids[2].members[0].port, 3);
    const int drive = set.driveOf(single(0, 3));
    ASSERT_GE(drive, 0);
    EXPECT_EQ(set.identifySerial(drive), "ENTRY-1");
    EXPECT_NE(ctl.raids[2].serial, "ENTRY-1") << "the entry's serial is its own";

    set.plugDisk(0, 4, diskSpec("F", "F-1"));
    // A disk held by a one-member entry may still join a set, unlike a member of a real set, which
    // is refused.
    set.createRaid(0, RaidSpec::onPorts(kLevelStripe, {3, 4}));
    EXPECT_FALSE(set.controller(0).raids[2].used()) << "the entry made way for the set";
    EXPECT_EQ(set.driveOf(single(0, 3)), -1);

    // Pulling both disks removes the Stripe, so the port is free for another entry. When that
    // entry loses its one disk, it must leave no used slot behind.
    set.unplugDisk(0, 3);
    set.unplugDisk(0, 4);
    set.plugDiskAsEntry(0, 3, diskSpec("E", "ENTRY-1"));
    set.unplugDisk(0, 3);
    for (const RaidSet& r : set.controller(0).raids) EXPECT_FALSE(r.used());
    EXPECT_EQ(set.driveOf(single(0, 3)), -1);
}

TEST(DriveSetTest, SecondMembershipsAndMissingMembers) {
    DriveSet set;
    set.addController();
    set.plugDisk(0, 0, diskSpec("A", "A", 100));
    set.plugDisk(0, 1, diskSpec("B", "B", 100));
    RaidSpec first;
    first.level = kLevelStripe;
    // A member is given as port, membership slot, offset and size, with an optional last value for
    // presence. These take the first 1000 units of both disks.
    first.members = {{0, 0, 0, 1000}, {1, 0, 0, 1000}};
    set.createRaid(0, first);
    RaidSpec second;
    second.level = kLevelMirror;
    // The second set starts at unit 1000, right behind the first, through membership slot 1 of the
    // same disks. Its third member names port 2, where no disk is plugged, and is accepted because
    // it is declared missing. It does not reduce the Mirror's 500 units.
    second.members = {{0, 1, 1000, 500}, {1, 1, 1000, 500}, {2, 0, 0, 500, false}};
    const int slot = set.createRaid(0, second);
    const Port& port0 = set.controller(0).ports[0];
    EXPECT_TRUE(port0.first.flag);
    EXPECT_TRUE(port0.second.flag);
    EXPECT_EQ(port0.second.raidSlot, slot);
    EXPECT_EQ(set.controller(0).raids[slot].members[2].present, false);
    EXPECT_EQ(set.controller(0).raids[slot].size, 500u);
}

// The first call changes the state and so counts as a change of the set. The second repeats the
// state and moves the position from 100 to 200, which must raise the rebuild flag in byte 5 and
// leave byte 4 alone.
TEST(DriveSetTest, RebuildProgressRaisesItsOwnFlag) {
    DriveSet set = mirrorScenario();
    set.controller(0).eventFlags = {};
    set.setRaidState(0, 0, kRaidRebuilding, 1, 100);
    EXPECT_EQ(set.controller(0).eventFlags[4], 0x01) << "the set changed";
    EXPECT_EQ(set.controller(0).eventFlags[5], 0x00);
    set.controller(0).eventFlags = {};
    set.setRaidState(0, 0, kRaidRebuilding, 1, 200);
    EXPECT_EQ(set.controller(0).eventFlags[4], 0x00);
    EXPECT_EQ(set.controller(0).eventFlags[5], 0x01) << "only the rebuild moved on";
    EXPECT_EQ(set.controller(0).raids[0].rebuildPosition, 200u);
    EXPECT_THROW(set.setRaidState(0, 1, kRaidNormal), Error) << "an empty slot";
}

TEST(DriveSetTest, RefusedChangesLeaveTheSetAsItWas) {
    DriveSet set = mirrorScenario();
    // A free disk beside the one on port 0, so the cases over ports 0 and 3 fail for their slot or
    // level and not for lack of disks.
    set.plugDisk(0, 3, diskSpec("X", "X"));
    const auto before = toJson(set.data());
    // Requires the exception and an unchanged state. All cases share one snapshot, so a change
    // that slips through one refusal also shows up in those after it.
    auto refuse = [&](const char* what, const std::function<void()>& change) {
        EXPECT_THROW(change(), Error) << what;
        EXPECT_EQ(toJson(set.data()), before) << what;
    };
    refuse("occupied port", [&] { set.plugDisk(0, 0, diskSpec("X", "X")); });
    refuse("port out of range", [&] { set.plugDisk(0, 5, diskSpec("X", "X")); });
    refuse("no controller", [&] { set.plugDisk(3, 0, diskSpec("X", "X")); });
    refuse("empty port", [&] { set.unplugDisk(0, 4); });
    refuse("a member twice", [&] { set.createRaid(0, RaidSpec::onPorts(kLevelStripe, {0, 0})); });
    refuse("member of another set", [&] { set.createRaid(0, RaidSpec::onPorts(kLevelStripe, {0, 1})); });
    refuse("slot in use", [&] {
        RaidSpec wanted = RaidSpec::onPorts(kLevelStripe, {0, 3});
        wanted.slot = 0;
        set.createRaid(0, wanted);
    });
    refuse("level 7", [&] { set.createRaid(0, RaidSpec::onPorts(7, {0, 3})); });
    // The serial has 21 characters, one more than the 20 that an ATA IDENTIFY block holds.
    refuse("serial too long", [&] { set.addPlainDisk(diskSpec("X", "123456789012345678901")); });
    refuse("partition beyond the disk", [&] {
        DiskSpec wanted = diskSpec("X", "X", 1);
        // A 1 GB disk has about two million sectors, far fewer than this start address.
        wanted.layout.firstLba = 0xFFFFFFF0;
        set.addPlainDisk(wanted);
    });
    refuse("no such set", [&] { set.deleteRaid(0, 3); });
}

}  // namespace
}  // namespace emu::test
