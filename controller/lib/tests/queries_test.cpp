/*
 * Checks the library's read functions against an emulated controller: snapshots, single records,
 * capacity and rebuild arithmetic, status, SMART data and the summary block. Most tests build an
 * emu::DriveSet and hand it to Queries::start, which installs it, enumerates and clears the drive
 * counters; the test then queries controller index 0. A set has to be complete before start, and
 * later edits go through `change`. Functions such as FreeCapacity and CountRaids open no drive for
 * their input but work on the CONTROLLER_INFO that `snapshot` returns. The last tests pass raw
 * blocks or text straight to the conversion functions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emulated_library.h"
#include "library_state.h"
#include "queries.h"
#include "recording_backend.h"
#include "scan.h"

namespace corvan {
namespace {

using test::Disk;
using test::Val;
using test::EmulatedLibrary;
using test::LayoutSet;

// Undoes the byte swapping of ATA text and strips the padding: "IDKS0-" becomes "DISK-0".
// SwapBytePairs works on 40 characters, so a shorter field, such as a 20-byte serial, is first
// copied into a zeroed buffer of that size; otherwise the swap would read past the field. `width`
// must not exceed 40.
std::string ReadingOrder(const char* ataText, size_t width) {
    char text[40]{};
    char padded[40]{};
    std::memcpy(padded, ataText, width);
    SwapBytePairs(padded, text);
    std::string s(text, width);
    // The explicit length 2 keeps the NUL in the set of characters to strip; a plain literal would
    // end at it. For a field of nothing but padding the search gives npos, npos + 1 is 0, and the
    // whole string is erased.
    s.erase(s.find_last_not_of(std::string(" \0", 2)) + 1);
    return s;
}

class Queries : public EmulatedLibrary {
protected:
    // Installs `set` and enumerates; the set's controller 0 becomes index 0.
    void start(const emu::DriveSet& set) {
        // The order matters: enumeration needs the installed set, and it opens drives itself, so
        // the counters are cleared after it.
        install(set);
        ASSERT_GE(EnumerateControllers(nullptr), 1);
        backend.resetCounters();
    }
    CONTROLLER_INFO snapshot() {
        CONTROLLER_INFO info{};
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(GetControllerInfo(0, &info));
        return info;
    }
    template <typename Record>
    static bool SameBytes(const Record& a, const Record& b) {
        // Compares the whole record, reserved bytes included, so a field that was left unwritten
        // is found even if no test names it.
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

// A plain disk at drive 0; controller 0 with a Mirror "DATA" of ports 0 and 1
// in slot 0 (drive 1), a single disk on port 2 (drive 2), a one-member entry
// for port 3 in slot 1 (drive 3) and an empty port 4.
emu::DriveSet MixedController() {
    // The plain disk takes drive 0, so the controller's own drives are 1 to 3 and an index mixed
    // up with a drive number gives a wrong result.
    emu::DriveSet set;
    set.addPlainDisk(Disk("SYSTEM"), 0);
    const int c = set.addController();
    // The two members are not presented as drives themselves; the host sees the mirror created
    // from them as drive 1.
    set.plugDisk(c, 0, Disk("DISK-0", 14901), emu::kNotPresented);
    set.plugDisk(c, 1, Disk("DISK-1", 14901), emu::kNotPresented);
    emu::RaidSpec mirror = emu::RaidSpec::onPorts(kLevelMirror, {0, 1});
    mirror.name = "DATA";
    mirror.serial = "MIRROR-1";
    mirror.password = "secret";
    mirror.driveNumber = 1;
    set.createRaid(c, mirror);
    emu::DiskSpec backupDisk = Disk("DISK-2", 100);
    // Set on port 2 alone, so the snapshot test can tell that the flag comes from the right port.
    backupDisk.backupSupport = true;
    set.plugDisk(c, 2, backupDisk, 2);
    // The last two arguments are slot 1 and drive 3. The port then counts as a RAID member
    // although its disk stands alone.
    set.plugDiskAsEntry(c, 3, Disk("DISK-3", 50), 1, 3);
    return set;
}

TEST_F(Queries, ASnapshotMapsPortsAndRaidSlotsAndKeepsOurHeader) {
    start(MixedController());
    const CONTROLLER_INFO info = snapshot();
    EXPECT_EQ(Val(info.controllerId), 10);
    EXPECT_EQ(info.marker, 0xFF);
    // The path is that of drive 3, the highest of the controller's three drives, and not of the
    // first one found.
    EXPECT_STREQ(info.devicePath, PathOf(3).c_str());

    const DISK_PORT& p0 = info.ports[0];
    EXPECT_EQ(ReadingOrder(p0.model, 40), "EMU SATA DISK");
    EXPECT_EQ(ReadingOrder(p0.serial, 20), "DISK-0");
    EXPECT_EQ(Val(p0.capacity), 14901u);
    EXPECT_EQ(Val(p0.remainingSectors), 1234);
    EXPECT_EQ(p0.state, kPortRaidMember);
    EXPECT_EQ(p0.firstFlag, 1);
    EXPECT_EQ(p0.firstRaidSlot, 0);
    EXPECT_EQ(p0.firstMemberIndex, 0);
    EXPECT_EQ(info.ports[1].firstMemberIndex, 1);
    EXPECT_EQ(info.ports[2].state, kPortSingleDisk);
    EXPECT_EQ(info.ports[2].backupSupport, 1);
    EXPECT_EQ(info.ports[3].state, kPortRaidMember);
    EXPECT_EQ(info.ports[4].state, kPortEmpty);

    const RAID_PORT& mirror = info.raids[0];
    EXPECT_EQ(ReadingOrder(mirror.name, 40), "DATA");
    EXPECT_EQ(ReadingOrder(mirror.serial, 20), "MIRROR-1");
    EXPECT_EQ(mirror.existence, kSlotRaidSet);
    EXPECT_EQ(mirror.level, kLevelMirror);
    EXPECT_EQ(mirror.state, kRaidNormal);
    EXPECT_EQ(Val(mirror.size), 14901u);
    EXPECT_EQ(mirror.rebuildSlot, kNoRebuild);
    EXPECT_EQ(mirror.memberCount, 2);
    // Both sides are built with an explicit length of 8, so the two NULs after the six letters are
    // compared as well.
    EXPECT_EQ(std::string(mirror.password, 8), std::string("secret\0\0", 8));
    EXPECT_EQ(mirror.members[1].port, 1);
    EXPECT_EQ(mirror.members[1].present, 1);
    EXPECT_EQ(Val(mirror.members[1].size), 14901u);
    EXPECT_EQ(info.raids[1].existence, kSlotSingleMember);
    EXPECT_EQ(info.raids[1].memberCount, 1);

    uint8_t ports[5]{};
    uint8_t slots[5]{};
    // Ports 0 to 3 hold disks, whether alone, in the mirror or in the one-member entry; the empty
    // port 4 is left out.
    ASSERT_EQ(CountDisks(&info, ports), 4);
    EXPECT_EQ((std::vector<uint8_t>(ports, ports + 4)), (std::vector<uint8_t>{0, 1, 2, 3}));
    ASSERT_EQ(CountRaids(&info, slots), 1);  // the one-member entry is a disk, not a set
    EXPECT_EQ(slots[0], 0);
}

TEST_F(Queries, PortAndRaidReadsWriteEveryByteAsTheSnapshotDoes) {
    start(MixedController());
    const CONTROLLER_INFO info = snapshot();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        DISK_PORT port;
        RAID_PORT raid;
        // The snapshot starts from zeroes and these records from 0xEE, so a byte that either call
        // leaves unwritten differs in the comparison.
        std::memset(&port, 0xEE, sizeof port);
        std::memset(&raid, 0xEE, sizeof raid);
        ASSERT_TRUE(GetPortInfo(0, i, &port));
        ASSERT_TRUE(GetRaidInfo(0, i, &raid));
        EXPECT_TRUE(SameBytes(port, info.ports[i]));
        EXPECT_TRUE(SameBytes(raid, info.raids[i]));
    }
}

TEST_F(Queries, ReadingIntoTheSnapshotTableKeepsItsIdAndPathAlsoWhenTheReadFails) {
    start(MixedController());
    // The output record is the library's own table entry, the one that holds the controller's id
    // and path. GetControllerInfo must keep those two while it replaces the rest, or the
    // controller could not be found again.
    CONTROLLER_INFO& entry = Library().currentInfo[0];
    ASSERT_TRUE(GetControllerInfo(0, &entry));
    EXPECT_EQ(Val(entry.controllerId), 10);
    EXPECT_STREQ(entry.devicePath, PathOf(3).c_str());

    emu::DriveFaults faults;
    // Reads now fail on the very drive whose path the entry holds.
    faults.readFails = true;
    change([&](emu::DriveSet& s) { s.setFaults(3, faults); });
    EXPECT_FALSE(GetControllerInfo(0, &entry));
    EXPECT_EQ(Val(entry.controllerId), 10);
    EXPECT_STREQ(entry.devicePath, PathOf(3).c_str());
    // Port 0 was a RAID member after the first read, so the empty state shows that a failed read
    // clears the old contents instead of leaving them to look current.
    EXPECT_EQ(entry.ports[0].state, kPortEmpty);
}

// --- RAID state and rebuild progress ---------------------------------------------------

// Controller 0 of a one-drive layout gets disks on ports 1 to `members`;
// the RaidSpec returned describes a set of them that is not presented as a drive.
emu::RaidSpec HiddenSetOnNewDisks(emu::DriveSet& set, uint8_t level, int members) {
    // Plugs in the disks but does not create the set: the caller can still adjust the returned
    // spec and must pass it to createRaid. Ports are numbered from 1 and a controller has ports 0
    // to 4, so `members` can be at most 4.
    std::vector<int> ports;
    for (int p = 1; p <= members; ++p) {
        set.plugDisk(0, p, Disk("M" + std::to_string(p)), emu::kNotPresented);
        ports.push_back(p);
    }
    emu::RaidSpec wanted = emu::RaidSpec::onPorts(level, ports);
    wanted.driveNumber = emu::kNotPresented;
    return wanted;
}

// `extraFlags` holds raw flag bits for the emulated record, while `backup` is a separate property
// that must not influence the reported state.
struct StateCase {
    uint8_t state;
    uint16_t extraFlags;
    bool backup;
    uint8_t expectedState;
};

class BackupState : public Queries, public ::testing::WithParamInterface<StateCase> {};

TEST_P(BackupState, RebuildingWithBothBackupBitsReadsAsBackup) {
    const StateCase& c = GetParam();
    emu::DriveSet set = LayoutSet("A");
    emu::RaidSpec wanted = HiddenSetOnNewDisks(set, kLevelMirror, 2);
    wanted.slot = 2;
    wanted.state = c.state;
    wanted.extraFlags = c.extraFlags;
    wanted.backup = c.backup;
    // A normal set has no rebuild target; in the other states the field names member 1.
    wanted.rebuildSlot = c.state == kRaidNormal ? kNoRebuild : 1;
    set.createRaid(0, wanted);
    start(set);

    RAID_PORT raid{};
    ASSERT_TRUE(GetRaidInfo(0, 2, &raid));
    EXPECT_EQ(raid.state, c.expectedState);
    // The backup flag is reported from its own source: the last case has it set while the state
    // stays normal, and the first reads as backup with the flag clear.
    EXPECT_EQ(raid.backup, c.backup ? 1 : 0);
}

// The backup state needs both 0x80 and 0x20 on a rebuilding set. Either bit alone leaves it
// rebuilding, and both bits on a normal set change nothing.
INSTANTIATE_TEST_SUITE_P(States, BackupState,
                         ::testing::Values(StateCase{kRaidBackup, 0, false, kRaidBackup},  // wire: 2 with 0xA0
                                           StateCase{kRaidRebuilding, 0x80, false, kRaidRebuilding},
                                           StateCase{kRaidRebuilding, 0x20, false, kRaidRebuilding},
                                           StateCase{kRaidNormal, 0xA0, false, kRaidNormal},
                                           StateCase{kRaidNormal, 0, true, kRaidNormal}));

// `expected` is a whole percentage, or -1 where no percentage can be given.
struct RebuildCase {
    const char* name;
    uint8_t level;
    int members;
    uint32_t size;
    uint32_t position;
    uint8_t rebuildSlot;
    int32_t expected;
};

class RebuildPercent : public Queries, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildPercent, PositionOverSize) {
    const RebuildCase& c = GetParam();
    emu::DriveSet set = LayoutSet("A");
    const int slot = set.createRaid(0, HiddenSetOnNewDisks(set, c.level, c.members));
    // A reference into `set`, so these edits have to come before start installs it. They overwrite
    // what createRaid worked out, which allows sizes and positions that no real set of these disks
    // would have.
    emu::RaidSet& raid = set.controller(0).raids[slot];
    raid.state = kRaidRebuilding;
    raid.size = c.size;
    raid.rebuildPosition = c.position;
    raid.rebuildSlot = c.rebuildSlot;
    start(set);

    EXPECT_EQ(GetRebuildPercent(0, slot), c.expected);
}

// A four-member mirror rebuilds over half its size: 250 of 500 is 50, whereas with two members 250
// of 1000 is 25. Position 1000 of 1000 is still valid and gives 100, 1001 gives -1, and 2 of 3 is
// cut to 66. In the last case 0x80000000 * 100 does not fit in 32 bits, so the product needs a
// wider type to reach 50.
INSTANTIATE_TEST_SUITE_P(
    Rebuilds, RebuildPercent,
    ::testing::Values(RebuildCase{"FourMemberMirrorCountsHalfItsSize", kLevelMirror, 4, 1000, 250, 1, 50},
                      RebuildCase{"TwoMemberMirror", kLevelMirror, 2, 1000, 250, 1, 25},
                      RebuildCase{"FourMemberStripe", kLevelStripe, 4, 1000, 250, 1, 25},
                      RebuildCase{"Finished", kLevelMirror, 2, 1000, 1000, 0, 100},
                      RebuildCase{"RemainderDropped", kLevelMirror, 2, 3, 2, 1, 66},
                      RebuildCase{"NoRebuildSlot", kLevelMirror, 2, 1000, 250, kNoRebuild, -1},
                      RebuildCase{"SizeZero", kLevelMirror, 2, 0, 0, 1, -1},
                      RebuildCase{"PositionPastTheEnd", kLevelMirror, 2, 1, 0xFFFFFFFF, 1, -1},
                      RebuildCase{"PositionOneBeyondTheEnd", kLevelMirror, 2, 1000, 1001, 1, -1},
                      RebuildCase{"LargeSetDoesNotWrap", kLevelMirror, 2, 0xFFFFFFFF, 0x80000000, 1, 50}),
    [](const auto& info) { return info.param.name; });

// --- Free capacity ------------------------------------------------------------------------

// Ports 0 and 1 (100 units each) hold a Mirror of 60 units in slot 0 and,
// as their second membership, a Mirror of 20 units at offset 60 in slot 1;
// port 2 a single disk of 33 units, port 3 one of 32; port 4 a one-member
// entry of 50 units in slot 2.
emu::DriveSet SharedDisks() {
    emu::DriveSet set;
    const int c = set.addController();
    set.plugDisk(c, 0, Disk("P0", 100), emu::kNotPresented);
    set.plugDisk(c, 1, Disk("P1", 100), emu::kNotPresented);
    emu::RaidSpec first;
    first.level = kLevelMirror;
    // Each member lists port, membership slot, offset and size. Here both disks use their first
    // membership for units 0 to 59.
    first.members = {{0, 0, 0, 60}, {1, 0, 0, 60}};
    first.driveNumber = 0;
    set.createRaid(c, first);
    // Copies the level and replaces the members and the drive number. The offset 60 starts right
    // where the first set ends, so the two sets share the disks without overlapping.
    emu::RaidSpec second = first;
    second.members = {{0, 1, 60, 20}, {1, 1, 60, 20}};
    second.driveNumber = 1;
    set.createRaid(c, second);
    set.plugDisk(c, 2, Disk("P2", 33), 2);
    set.plugDisk(c, 3, Disk("P3", 32), 3);
    set.plugDiskAsEntry(c, 4, Disk("P4", 50), 2, 4);
    return set;
}

// The arrays are indexed by membership, first and then second. `flags` has bit 0 for a live first
// membership and bit 1 for a live second one, so 3 means both.
struct FreeCase {
    int port;
    uint32_t free;
    uint8_t flags;
    std::array<uint32_t, 2> sizes;
    std::array<uint32_t, 2> offsets;
    std::array<uint8_t, 2> slots;
    std::array<uint8_t, 2> indexes;
};

class FreeCapacities : public Queries, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(FreeCapacities, CapacityLessTheLiveMemberships) {
    const FreeCase& c = GetParam();
    start(SharedDisks());
    const CONTROLLER_INFO info = snapshot();
    // The outputs start with values that no case expects, so entries of absent memberships must be
    // written as zero and not just left alone.
    uint8_t flags = 0xEE;
    std::array<uint32_t, 2> sizes{9, 9}, offsets{9, 9};
    std::array<uint8_t, 2> slots{9, 9}, indexes{9, 9};
    EXPECT_EQ(FreeCapacity(&info, c.port, &flags, sizes.data(), offsets.data(), slots.data(), indexes.data()), c.free);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(indexes, c.indexes);
    // The outputs are optional: with null for all of them the result has to be the same.
    EXPECT_EQ(FreeCapacity(&info, c.port, nullptr, nullptr, nullptr, nullptr, nullptr), c.free);
}

// Ports 0 and 1 each have 100 - 60 - 20 = 20 units left and differ in their member index, 0
// against 1. Ports 5 and -1 do not exist and give 0 with cleared outputs.
INSTANTIATE_TEST_SUITE_P(Ports, FreeCapacities,
                         ::testing::Values(FreeCase{0, 20, 3, {60, 20}, {0, 60}, {0, 1}, {0, 0}},
                                           FreeCase{1, 20, 3, {60, 20}, {0, 60}, {0, 1}, {1, 1}},
                                           FreeCase{2, 33, 0, {}, {}, {}, {}},
                                           // A membership in a one-member entry is not live.
                                           FreeCase{4, 50, 0, {}, {}, {}, {}},
                                           FreeCase{5, 0, 0, {}, {}, {}, {}},
                                           FreeCase{-1, 0, 0, {}, {}, {}, {}}));

TEST_F(Queries, FreeDisksAreThoseAbove32UnitsWithoutAMembership) {
    start(SharedDisks());
    const CONTROLLER_INFO info = snapshot();
    FREE_DISK_LIST list;
    std::memset(&list, 0xEE, sizeof list);
    // Port 2 with 33 units is just above the limit and port 3 with 32 just misses it. Ports 0 and
    // 1 fail on both counts, with memberships and 20 units left. Port 4 is listed because its
    // one-member entry does not count as a membership.
    ASSERT_EQ(ListFreeDisks(&info, &list), 2);
    EXPECT_EQ(list.ports[0], 2);
    EXPECT_EQ(Val(list.freeCapacity[0]), 33u);
    EXPECT_EQ(list.ports[1], 4);
    EXPECT_EQ(Val(list.freeCapacity[1]), 50u);
    EXPECT_EQ(list.membershipFlags[0] | list.membershipFlags[1], 0);
    EXPECT_EQ(list.ports[2] | list.freeCapacity[2], 0u);  // unused entries are cleared
    // The list is optional; a null pointer still gives the count.
    EXPECT_EQ(ListFreeDisks(&info, nullptr), 2);
    EXPECT_FALSE(AllowDualMembership());
}

// --- Hostile bytes from the controller -----------------------------------------------------

struct HostileCase {
    // `corrupt` damages one field of the mirror or of port 0 in MixedController, before the set is
    // installed.
    const char* name;
    std::function<void(emu::Controller&)> corrupt;
    uint8_t port0Flags;  // which of port 0's memberships stay live
};

class HostileBytes : public Queries, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileBytes, NeverReadPastARecord) {
    emu::DriveSet set = MixedController();
    GetParam().corrupt(set.controller(0));
    start(set);
    const CONTROLLER_INFO info = snapshot();
    // The count guards loops over the five-entry member array, so it has to be limited when the
    // record is converted.
    for (const RAID_PORT& raid : info.raids) EXPECT_LE(raid.memberCount, 5);

    uint8_t flags = 0xEE;
    const uint32_t free = FreeCapacity(&info, 0, &flags, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, GetParam().port0Flags);
    // The mirror takes the whole 14901 units of port 0. A live membership therefore leaves 0 free,
    // and a rejected one leaves the full capacity, as if the disk were unused.
    EXPECT_EQ(free, flags ? 0u : info.ports[0].capacity);
    // The results of these calls are not checked. They run the remaining calculations over the
    // damaged record, where a bad index used without a check could read outside an array.
    for (int port = 0; port < 5; ++port) FreeCapacity(&info, port, &flags, nullptr, nullptr, nullptr, nullptr);
    ListFreeDisks(&info, nullptr);
    CountRaids(&info, nullptr);
    for (int slot = 0; slot < 5; ++slot) GetRebuildPercent(0, slot);
}

// Ports, RAID slots and member indexes run from 0 to 4, and a membership slot is 0 or 1. Member
// index 3 fits the array but not this mirror of two, so the check has to use the member count too.
// Damage to the second membership or the rebuild slot must not cost port 0 its valid first
// membership, hence flags 1.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, HostileBytes,
    ::testing::Values(
        HostileCase{"MemberCountAboveFive", [](emu::Controller& c) { c.raids[0].members.resize(8); }, 1},
        HostileCase{"MembershipSlotOutOfRange", [](emu::Controller& c) { c.ports[0].first.raidSlot = 9; }, 0},
        HostileCase{"MemberIndexOutOfRange", [](emu::Controller& c) { c.ports[0].first.memberIndex = 7; }, 0},
        HostileCase{"MemberIndexBeyondTheCount", [](emu::Controller& c) { c.ports[0].first.memberIndex = 3; }, 0},
        HostileCase{"MemberPortOutOfRange", [](emu::Controller& c) { c.raids[0].members[0].port = 6; }, 0},
        HostileCase{"MembershipSlotOfMemberOutOfRange",
                    [](emu::Controller& c) { c.raids[0].members[0].membershipSlot = 4; }, 0},
        HostileCase{"SecondMembershipAllOnes",
                    [](emu::Controller& c) { c.ports[0].second = {true, 255, 255}; }, 1},
        HostileCase{"RebuildSlotOutOfRange", [](emu::Controller& c) { c.raids[0].rebuildSlot = 200; }, 1}),
    [](const auto& info) { return info.param.name; });

// --- Index checks -------------------------------------------------------------------------------

struct IndexCase {
    // `call` returns true if the query accepted the index, so a correct refusal is false for each
    // case.
    const char* name;
    std::function<bool()> call;
};

class OutOfRange : public Queries, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(OutOfRange, FalseWithoutOpeningADrive) {
    start(LayoutSet("A"));  // one controller: index 1 has none
    EXPECT_FALSE(GetParam().call());
    // Zero counters show that the index was checked before the drive was opened; start cleared
    // what enumeration had counted.
    const emu::DriveCounters none{};
    EXPECT_EQ(backend.totalCounters(), none);
}

// The calls below are created when the suite is registered and run later, so the records they
// write to need static lifetime.
CONTROLLER_INFO g_info;
DISK_PORT g_port;
RAID_PORT g_raid;
CONTROLLER_STATUS g_status;
SMART_DATA g_smart;
CONTROLLER_SUMMARY g_summary;

// Index 5 is the first past the five ports and slots. GetRebuildPercent returns a number, so its
// cases compare with -1 to turn a refusal into false.
INSTANTIATE_TEST_SUITE_P(
    Calls, OutOfRange,
    ::testing::Values(IndexCase{"InfoOfController4", [] { return GetControllerInfo(4, &g_info); }},
                      IndexCase{"InfoOfControllerMinus1", [] { return GetControllerInfo(-1, &g_info); }},
                      IndexCase{"InfoOfUnrecordedController", [] { return GetControllerInfo(1, &g_info); }},
                      IndexCase{"Port5", [] { return GetPortInfo(0, 5, &g_port); }},
                      IndexCase{"PortOfController4", [] { return GetPortInfo(4, 0, &g_port); }},
                      IndexCase{"RaidSlot5", [] { return GetRaidInfo(0, 5, &g_raid); }},
                      IndexCase{"RaidOfController4", [] { return GetRaidInfo(4, 0, &g_raid); }},
                      IndexCase{"StatusOfController4", [] { return GetControllerStatus(4, &g_status); }},
                      IndexCase{"SmartOfPort5", [] { return GetSmartData(0, 5, &g_smart); }},
                      IndexCase{"SmartOfController4", [] { return GetSmartData(4, 0, &g_smart); }},
                      IndexCase{"SummaryOfController4", [] { return GetControllerSummary(4, &g_summary); }},
                      IndexCase{"RebuildOfSlot5", [] { return GetRebuildPercent(0, 5) != -1; }},
                      IndexCase{"RebuildOfController4", [] { return GetRebuildPercent(4, 0) != -1; }}),
    [](const auto& info) { return info.param.name; });

// --- Status, SMART and summary ------------------------------------------------------------------

struct StatusCase {
    // The first two fields are what the controller sends, the last two what the library must
    // report for them.
    uint8_t modeBits;
    uint32_t features;
    uint8_t mode;
    uint8_t featureFlags;
};

class ControllerStatus : public Queries, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ControllerStatus, ModeAndFeatureBitsAreMapped) {
    const StatusCase& c = GetParam();
    emu::DriveSet set = LayoutSet("A");
    set.controller(0).status.modeBits = c.modeBits;
    set.controller(0).status.featureFlags = c.features;
    start(set);

    CONTROLLER_STATUS status;
    // The 0xEE filling makes a field that the call does not write fail its check.
    std::memset(&status, 0xEE, sizeof status);
    ASSERT_TRUE(GetControllerStatus(0, &status));
    EXPECT_EQ(status.mode, c.mode);
    EXPECT_EQ(status.featureFlags, c.featureFlags);
    EXPECT_EQ(Val(status.statusWord), 0x0001);
    EXPECT_EQ(status.firstStatusByte, 0x01);
    EXPECT_EQ(Val(status.lastReplyByte), wire::kSignatureWord & 0xFF);
    // The text is exactly 16 characters long, so it is compared by length and not as a
    // NUL-terminated string.
    EXPECT_EQ(std::string(status.firstText, 16), "CORVAN SATA RAID");
    EXPECT_EQ(std::string(status.secondText, 9), "FW 2.10.0");
}

// Feature bits 4 to 8 move to bits 0 to 4, and bits 11 and 12 to bits 5 and 6: 0x0180 becomes 0x18
// and 0x1800 becomes 0x60. 0xFFFFE60F sets all the other bits and must give 0. In the mode bits
// the higher bit wins, so 3 reads as mode 2.
INSTANTIATE_TEST_SUITE_P(Bits, ControllerStatus,
                         ::testing::Values(StatusCase{3, 0x0070, 2, 0x07}, StatusCase{1, 0x0010, 1, 0x01},
                                           StatusCase{2, 0x0180, 2, 0x18}, StatusCase{0, 0, 0, 0},
                                           StatusCase{0, 0x1800, 0, 0x60}, StatusCase{0, 0xFFFFE60F, 0, 0},
                                           StatusCase{0, 0xFFFFFFFF, 0, 0x7F}));

TEST_F(Queries, SmartDataPairsEachAttributeWithItsThreshold) {
    start(MixedController());
    SMART_DATA smart;
    std::memset(&smart, 0xEE, sizeof smart);
    ASSERT_TRUE(GetSmartData(0, 2, &smart));

    const std::vector<emu::SmartAttribute> expected = emu::defaultSmartAttributes();
    for (size_t i = 0; i < kSmartAttributeCount; ++i) {
        SCOPED_TRACE(i);
        const SMART_ATTRIBUTE a = smart.attributes[i];
        // The emulated disk may define fewer attributes than the record has room for; the entries
        // beyond them are expected to be all zero.
        const emu::SmartAttribute e = i < expected.size() ? expected[i] : emu::SmartAttribute{};
        EXPECT_EQ(a.id, e.id);
        EXPECT_EQ(Val(a.flags), e.flags);
        EXPECT_EQ(a.current, e.current);
        EXPECT_EQ(a.worst, e.worst);
        EXPECT_EQ(a.threshold, e.threshold);
        uint64_t raw = 0;
        // The raw value is six bytes with the least significant first, so byte b is shifted by 8 *
        // b; the cast to 64 bits has to come before shifts of up to 40.
        for (int b = 0; b < 6; ++b) raw |= uint64_t{a.raw[b]} << (8 * b);
        EXPECT_EQ(raw, e.raw);
    }
    EXPECT_FALSE(GetSmartData(0, 4, &smart));  // no disk on port 4
}

TEST_F(Queries, SmartRequestsCarryTheirParameterBytesAndTaskfile) {
    start(MixedController());
    test::RecordingBackend recorder{backend};
    // Installed after start, so the recorder sees the SMART requests without the frames of the
    // enumeration. It is built around the emulated backend, which still answers them.
    SetDriveBackend(&recorder);
    SMART_DATA smart;
    ASSERT_TRUE(GetSmartData(0, 2, &smart));
    // One call needs two requests, because ATA returns the attribute values and their thresholds
    // in separate sectors.
    ASSERT_EQ(recorder.frames.size(), 2u);
    const uint8_t features[] = {0xD0, 0xD1};  // SMART READ DATA, then READ THRESHOLDS
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto& frame = recorder.frames[k];
        EXPECT_EQ((wire::Command{frame[wire::kFrameClass], frame[wire::kFrameCode]}), wire::kCmdAtaPassThrough);
        // The 484 bytes are the frame from 12 up to 495. All start as zero and the full range is
        // compared, so a stray byte in an unused parameter fails the test.
        std::vector<uint8_t> expected(484, 0);  // frame bytes 12-495
        const uint8_t parameters[] = {2, 2, 0, 200};  // port, then the three parameter bytes
        std::copy(std::begin(parameters), std::end(parameters), expected.begin());
        // Taskfile registers from frame byte 16, uint16 each: data, features,
        // sector count, LBA low, LBA mid, LBA high, device, command.
        expected[4 + 2] = features[k];
        // Register n starts at 4 + 2 * n: LBA mid is n = 4, hence 4 + 8. The values 0x4F and 0xC2
        // are the signature ATA requires for SMART commands, and 0xB0 is the SMART command itself.
        // The sector count stays zero.
        expected[4 + 8] = 0x4F;
        expected[4 + 10] = 0xC2;
        expected[4 + 12] = 0xA0;
        expected[4 + 14] = 0xB0;
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 12, frame.begin() + 496), expected);
    }
}

TEST_F(Queries, SummaryOfTheControllersStatusBlock) {
    start(LayoutSet("A"));
    CONTROLLER_SUMMARY summary;
    std::memset(&summary, 0xEE, sizeof summary);
    ASSERT_TRUE(GetControllerSummary(0, &summary));
    EXPECT_EQ(summary.present, 1);
    EXPECT_EQ(summary.bits, 0x07);
    EXPECT_EQ(summary.value, 3);
    EXPECT_EQ(summary.constant, 14);
    EXPECT_EQ(summary.reserved[0] | summary.reserved[1] | summary.reserved[2] | summary.reserved[3], 0);
    EXPECT_EQ(Val(summary.firstProduct), 2u * 4 * 16);
    EXPECT_EQ(Val(summary.secondProduct), 2u * 2 * 16);
    EXPECT_EQ(Val(summary.thirdProduct), 1u * 1 * 16);
    // The divisor is 2 * 8 = 16, which gives 84375, the same value as the first quotient case
    // below.
    EXPECT_EQ(Val(summary.quotient), 1350000u / (2 * 8));
}

// The expected value is 1350000 / ((2 << (shift - 1)) * factor) with the fraction dropped, or 0
// where that divisor is zero or the shift is not defined.
struct QuotientCase {
    uint8_t shift;  // p[117]
    uint8_t factor;  // p[118]
    uint32_t expected;
};

class SummaryQuotient : public ::testing::TestWithParam<QuotientCase> {};

TEST_P(SummaryQuotient, DividesOnlyByADefinedNonZeroDivisor) {
    uint8_t p[500]{};
    // A zero here means an absent chip and an all-zero summary, so without this line the quotient
    // would be 0 for each case.
    p[84] = 1;
    p[117] = GetParam().shift;
    p[118] = GetParam().factor;
    CONTROLLER_SUMMARY summary{};
    ControllerSummaryFromBlock(p, &summary);
    EXPECT_EQ(Val(summary.quotient), GetParam().expected);
}

// Shift 3 with factor 1 divides by 8, and shift 20 divides by 1048576, which leaves 1. Shift 0
// would need a shift by -1, and 33 or more a shift by at least the width of a 32-bit value; C++
// defines neither, so these must be caught before shifting.
INSTANTIATE_TEST_SUITE_P(Shifts, SummaryQuotient,
                         ::testing::Values(QuotientCase{1, 8, 84375}, QuotientCase{3, 1, 1350000 / 8},
                                           QuotientCase{0, 8, 0}, QuotientCase{2, 0, 0},
                                           QuotientCase{20, 1, 1},
                                           QuotientCase{32, 1, 0},  // 2 << 31 wraps to 0
                                           QuotientCase{33, 1, 0}, QuotientCase{255, 1, 0}));

TEST(ControllerSummary, AnAbsentChipGivesAnAllZeroSummary) {
    uint8_t p[500];
    // With 0x77 everywhere else in the block and 0xEE in the output, a field that is copied in
    // spite of the absent chip, or not cleared, shows up as non-zero.
    std::memset(p, 0x77, sizeof p);
    p[84] = 0;
    CONTROLLER_SUMMARY summary;
    std::memset(&summary, 0xEE, sizeof summary);
    ControllerSummaryFromBlock(p, &summary);
    const CONTROLLER_SUMMARY zero{};
    EXPECT_EQ(std::memcmp(&summary, &zero, sizeof zero), 0);
}

TEST(SwapBytePairs, SwapsEachPairAlsoInPlace) {
    char text[40];
    // The 40 characters are all different, so a pair swapped with the wrong neighbour cannot pass
    // by chance.
    for (int i = 0; i < 40; ++i) text[i] = static_cast<char>('0' + i);
    char swapped[40];
    SwapBytePairs(text, swapped);
    EXPECT_EQ(swapped[0], '1');
    EXPECT_EQ(swapped[1], '0');
    // The last pair is 38 and 39; checking its end shows that the loop covers the full 40
    // characters.
    EXPECT_EQ(swapped[39], '0' + 38);
    // Source and target are the same buffer here, so both characters of a pair must be read before
    // either is written. Swapping twice restores the original text.
    SwapBytePairs(swapped, swapped);
    EXPECT_EQ(std::memcmp(swapped, text, 40), 0);
}

}  // namespace
}  // namespace corvan
