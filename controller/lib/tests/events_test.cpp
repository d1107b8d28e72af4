// Controller events: the diff rules between two snapshots, event polling,
// and the whole road from a change on the emulated controller to the events
// the monitor reports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emulated_library.h"
#include "events.h"
#include "queries.h"
#include "raid_config.h"
#include "scan.h"

namespace corvan {
namespace {

using test::Disk;
using test::EmulatedLibrary;
using test::Val;

// An event as the tests write it.
struct Ev {
    int32_t type;
    // What this number means depends on the event type. In MirrorCreated, {18, 1, 0} carries
    // membership 1 although the set sits in slot 2, while in MirrorDegraded {9, 2, 1} carries the
    // slot itself. A plugged single disk has 0 here.
    int raid;
    int port;
    // Whole vectors are compared through this, so the order of the events counts as much as their
    // content.
    bool operator==(const Ev&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints a readable triple when a
// comparison fails. It must stay in the namespace of Ev for that.
std::ostream& operator<<(std::ostream& out, const Ev& e) {
    return out << "{" << e.type << ", " << e.raid << ", " << e.port << "}";
}

// Turns the first `count` packed records into Ev values. The controller number is checked here for
// each event and then dropped, so callers compare only type, raid and port. A count of zero or
// below gives an empty list.
std::vector<Ev> Events(const CONTROLLER_EVENT* events, int32_t count, int controller = 0) {
    std::vector<Ev> list;
    for (int32_t k = 0; k < count; ++k) {
        EXPECT_EQ(Val(events[k].controller), controller);
        list.push_back({Val(events[k].type), events[k].raidOrMembership, events[k].port});
    }
    return list;
}

// --- Snapshots for the diff rules --------------------------------------------------------

template <size_t N>
void putText(char (&field)[N], const std::string& text) {
    // The field is padded with spaces and gets no terminating zero. Text longer than the field is
    // cut at N bytes, and shorter text such as "EMU DISK" is followed by blanks.
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// A snapshot built port by port and set by set.
struct Snap {
    // Zeroed at the start, so a port or slot that no builder touches stays empty, and unused
    // members have `present` 0.
    CONTROLLER_INFO info{};

    // Replaces the whole port entry, including its membership flags. Call it before set() for the
    // same port, since a later call would make a member a single disk again.
    Snap& disk(int port, const std::string& serial) {
        DISK_PORT& p = info.ports[port];
        p = DISK_PORT{};
        putText(p.model, "EMU DISK");
        putText(p.serial, serial);
        p.capacity = 1000;
        p.state = kPortSingleDisk;
        return *this;
    }
    // A set over the disks on `ports`, as their first (or second) membership.
    Snap& set(int slot, const std::string& serial, uint8_t state, std::vector<int> ports, int which = 0) {
        // `which` selects the half of the port entry that is filled: 0 the first membership, 1 the
        // second. The other half is kept, so a disk can belong to two sets. After
        // MirrorAB().disk(3, "C").set(0, "S", kRaidNormal, {1, 3}, 1), port 1 is member 1 of slot
        // 2 and member 0 of slot 0, while port 3 has only a second membership.
        RAID_PORT& r = info.raids[slot];
        r = RAID_PORT{};
        putText(r.name, "SET " + serial);
        putText(r.serial, serial);
        r.existence = kSlotRaidSet;
        r.state = state;
        r.level = kLevelMirror;
        r.rebuildSlot = kNoRebuild;
        // An empty port list is allowed and gives a set without members. ElevenChangesGiveTen uses
        // this to have a rebuild end while its five disks remain single disks.
        r.memberCount = static_cast<uint8_t>(ports.size());
        for (size_t j = 0; j < ports.size(); ++j) {
            r.members[j] = RAID_MEMBER{1, 0, static_cast<uint8_t>(which), static_cast<uint8_t>(ports[j]), 0, 400};
            DISK_PORT& p = info.ports[ports[j]];
            p.state = kPortRaidMember;
            (which == 0 ? p.firstFlag : p.secondFlag) = 1;
            (which == 0 ? p.firstRaidSlot : p.secondRaidSlot) = static_cast<uint8_t>(slot);
            (which == 0 ? p.firstMemberIndex : p.secondMemberIndex) = static_cast<uint8_t>(j);
        }
        return *this;
    }
    // The disk of a one-member entry in `slot`.
    Snap& entry(int slot, int port, const std::string& serial) {
        // Built as a one-member set first, so the port still has its first membership flag set.
        // Only the existence value of the slot tells it from a real set, and MembershipFlags is
        // tested against that difference.
        disk(port, serial).set(slot, "ENTRY" + serial, kRaidNormal, {port});
        info.raids[slot].existence = kSlotSingleMember;
        return *this;
    }
    // The disk on `port` is gone; the sets that had it miss that member.
    Snap& gone(int port) {
        // The set keeps its member count, its port numbers and its state, so the caller chooses
        // the state that goes with the loss, as in MirrorAB(kRaidDegrade).gone(1). Unused members
        // also name port 0, but their `present` is 0 already, so gone(0) does not alter them.
        info.ports[port] = DISK_PORT{};
        for (RAID_PORT& r : info.raids)
            for (RAID_MEMBER& m : r.members)
                if (m.port == port) m.present = 0;
        return *this;
    }
    Snap& state(int slot, uint8_t state) {
        info.raids[slot].state = state;
        return *this;
    }
    // `member` is an index into the set's member list, not a port. Call this after set(), which
    // puts the rebuild slot back to kNoRebuild.
    Snap& rebuilding(int slot, uint8_t member, uint32_t position) {
        info.raids[slot].state = kRaidRebuilding;
        info.raids[slot].rebuildSlot = member;
        info.raids[slot].rebuildPosition = position;
        return *this;
    }
};

// Port 0 disk A, port 1 disk B, both in the Mirror "M" of slot 2.
Snap MirrorAB(uint8_t state = kRaidNormal) { return Snap().disk(0, "A").disk(1, "B").set(2, "M", state, {0, 1}); }

// Serials run upwards from `first`: 'A' gives A to E and 'F' gives F to J. Two snapshots made this
// way share no disk, so every port counts as one disk gone and one disk new.
Snap FiveDisks(char first) {
    Snap s;
    for (int p = 0; p < kPortCount; ++p) s.disk(p, std::string(1, static_cast<char>(first + p)));
    return s;
}

struct DiffCase {
    const char* name;
    Snap old;
    Snap now;
    // In the order the diff must write them. MovedDisksLeavingASetNameTheirOldPorts shows the
    // rule: C, now on port 2, comes before B, now on port 4, yet the events name ports 3 and 1,
    // where the disks were before.
    std::vector<Ev> expected;
};

class DiffRules : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffRules, GiveTheEventsInOrder) {
    const DiffCase& c = GetParam();
    CONTROLLER_EVENT events[kMaxEventsPerReport];
    // A byte pattern that none of the expected ports uses, so the loop at the end can tell records
    // that were never written from those that were.
    std::memset(events, 0xEE, sizeof events);
    // Controller 2 rather than 0, so that a controller number left at zero would show up in
    // Events().
    const int32_t n = DiffSnapshots(2, c.old.info, c.now.info, events);
    EXPECT_EQ(Events(events, n, 2), c.expected);
    for (int k = n; k < kMaxEventsPerReport; ++k) EXPECT_EQ(Val(events[k].port), 0xEE) << "slot " << k << " untouched";
}

// Disks are matched by what they are, not by port, so a pure move gives nothing. Plugged disks
// (14) come before unplugged ones (15), and the rebuild events (13 and 4) come last with port 0,
// whichever member is rebuilt. ElevenChangesGiveTen follows from this: five plugged, five
// unplugged and one finished rebuild make eleven, the report holds ten, and the finished rebuild
// is the one left out. Progress is reported even when the position stays at 50, as
// GoneWhileRebuildingStillRebuilding shows.
INSTANTIATE_TEST_SUITE_P(
    Rules, DiffRules,
    ::testing::Values(
        DiffCase{"NothingChanged", MirrorAB(), MirrorAB(), {}},
        DiffCase{"MovedDiskGivesNothing", Snap().disk(0, "A"), Snap().disk(3, "A"), {}},
        DiffCase{"MovedMirrorMemberGivesNothing", MirrorAB(),
                 Snap().disk(1, "A").disk(4, "B").set(2, "M", kRaidNormal, {1, 4}), {}},
        DiffCase{"SwappedMirrorDisksGiveNothing", MirrorAB(),
                 Snap().disk(0, "B").disk(1, "A").set(2, "M", kRaidNormal, {1, 0}), {}},
        DiffCase{"MirrorCreated", Snap().disk(0, "A").disk(1, "B"), MirrorAB(), {{18, 1, 0}, {18, 1, 1}}},
        DiffCase{"MirrorDeleted", MirrorAB(), Snap().disk(0, "A").disk(1, "B"), {{19, 1, 0}, {19, 1, 1}}},
        // A set created over the disks of M takes their memberships: M is gone.
        DiffCase{"MembershipNowInAnotherSet", MirrorAB(),
                 Snap().disk(0, "A").disk(1, "B").set(2, "N", kRaidNormal, {0, 1}),
                 {{19, 1, 0}, {17, 1, 0}, {19, 1, 1}, {17, 1, 1}}},
        DiffCase{"MembershipTakenFromASetThatStays", MirrorAB().disk(3, "C"),
                 Snap().disk(0, "A").disk(1, "B").disk(3, "C")
                     .set(2, "M", kRaidDegrade, {0, 1})
                     .set(4, "N", kRaidNormal, {0, 3}),
                 {{17, 1, 0}, {18, 1, 3}}},
        DiffCase{"SecondMembershipJoined", Snap().disk(0, "A").disk(1, "B"),
                 Snap().disk(0, "A").disk(1, "B").set(2, "M", kRaidNormal, {0, 1}, 1), {{18, 2, 0}, {18, 2, 1}}},
        // C leaves S as a single disk and B its second membership, each
        // while moving: the events name the ports they had before.
        DiffCase{"MovedDisksLeavingASetNameTheirOldPorts",
                 MirrorAB().disk(3, "C").set(0, "S", kRaidNormal, {1, 3}, 1),
                 Snap().disk(0, "A").disk(2, "C").disk(4, "B").set(2, "M", kRaidNormal, {0, 4}),
                 {{19, 2, 3}, {19, 2, 1}}},
        DiffCase{"SecondMembershipLeft",
                 MirrorAB().disk(3, "C").set(0, "S", kRaidNormal, {1, 3}, 1),
                 MirrorAB().disk(3, "C"), {{19, 2, 1}, {19, 2, 3}}},
        DiffCase{"MirrorDegraded", MirrorAB(), MirrorAB(kRaidDegrade).gone(1), {{9, 2, 1}}},
        DiffCase{"MemberGoneBroken", MirrorAB(), MirrorAB(kRaidBroken).gone(0), {{6, 2, 0}}},
        DiffCase{"SetGoneWithItsLastMember", MirrorAB(kRaidDegrade).gone(1), Snap(), {{6, 2, 0}}},
        DiffCase{"GoneWhileRebuildingDegrade", MirrorAB().rebuilding(2, 1, 50),
                 MirrorAB(kRaidDegrade).gone(1), {{10, 2, 1}}},
        DiffCase{"GoneWhileRebuildingBroken", MirrorAB().rebuilding(2, 1, 50),
                 MirrorAB(kRaidBroken).gone(0), {{7, 2, 0}}},
        DiffCase{"GoneWhileRebuildingStillRebuilding", MirrorAB().rebuilding(2, 1, 50),
                 MirrorAB().rebuilding(2, 1, 50).gone(0), {{12, 2, 0}, {13, 2, 0}}},
        // Rebuilding again but with no member named (slot 15): no type fits.
        DiffCase{"GoneWhileRebuildingNowRebuildingNoMember", MirrorAB().rebuilding(2, 1, 50),
                 MirrorAB(kRaidRebuilding).gone(0), {}},
        // No type fits a rebuilding set that is then Normal: no event for the
        // member gone (only the end of the rebuild).
        DiffCase{"GoneWhileRebuildingThenNormal", MirrorAB().rebuilding(2, 1, 50), MirrorAB().gone(0), {{4, 2, 0}}},
        DiffCase{"SingleDiskPlugged", Snap(), Snap().disk(4, "A"), {{14, 0, 4}}},
        DiffCase{"SingleDiskUnplugged", Snap().disk(4, "A"), Snap(), {{15, 0, 4}}},
        DiffCase{"OneMemberEntryPlugged", Snap(), Snap().entry(3, 2, "E"), {{14, 0, 2}}},
        DiffCase{"OneMemberEntryUnplugged", Snap().entry(3, 2, "E"), Snap(), {{15, 3, 2}}},
        DiffCase{"MemberBackNormal", MirrorAB(kRaidBroken).gone(1), MirrorAB(), {{3, 2, 1}}},
        DiffCase{"MemberBackRebuilding", MirrorAB(kRaidDegrade).gone(1), MirrorAB().rebuilding(2, 1, 0),
                 {{11, 2, 1}}},
        DiffCase{"MemberBackDegrade", MirrorAB(kRaidBroken).gone(1), MirrorAB(kRaidDegrade), {{8, 2, 1}}},
        DiffCase{"MemberBackBackup", MirrorAB(kRaidDegrade).gone(1), MirrorAB(kRaidBackup), {{21, 2, 1}}},
        DiffCase{"MemberBackStillBroken", MirrorAB(kRaidBroken).gone(1), MirrorAB(kRaidBroken), {{5, 2, 1}}},
        DiffCase{"RebuildProgress", MirrorAB().rebuilding(2, 1, 10), MirrorAB().rebuilding(2, 1, 20), {{13, 2, 0}}},
        DiffCase{"RebuildOfAnotherMemberIsNoProgress", MirrorAB().rebuilding(2, 1, 10),
                 MirrorAB().rebuilding(2, 0, 20), {}},
        DiffCase{"Rebuilt", MirrorAB().rebuilding(2, 1, 90), MirrorAB(), {{4, 2, 0}}},
        // The set found again in another slot, whose old content differs: not rebuilt there.
        DiffCase{"RebuiltSetInAnotherSlotIsNoRebuild", MirrorAB().rebuilding(2, 1, 90),
                 Snap().disk(0, "A").disk(1, "B").set(3, "M", kRaidNormal, {0, 1}), {}},
        DiffCase{"ElevenChangesGiveTen", FiveDisks('A').set(0, "R", kRaidRebuilding, {}).rebuilding(0, 1, 5),
                 FiveDisks('F').set(0, "R", kRaidNormal, {}),
                 {{14, 0, 0}, {14, 0, 1}, {14, 0, 2}, {14, 0, 3}, {14, 0, 4},
                  {15, 0, 0}, {15, 0, 1}, {15, 0, 2}, {15, 0, 3}, {15, 0, 4}}}),
    [](const auto& info) { return info.param.name; });

// Port 1 holds disk B in both snapshots. Its first membership goes from M in slot 2 to N in slot
// 4, and its second, in S, ends. A move therefore reports the slot in the new snapshot and a
// departure the slot in the old one.
TEST(CompareMembership, ReportsEachMembershipWithItsSlot) {
    const Snap old = MirrorAB().disk(3, "C").set(0, "S", kRaidNormal, {1, 3}, 1);
    const Snap now = Snap().disk(0, "A").disk(1, "B").disk(3, "C").set(4, "N", kRaidNormal, {0, 1});
    // The outputs start at 9, a value that none of the checks expects, so an output that was not
    // written would fail its check.
    uint8_t slots[2] = {9, 9};
    uint8_t flags = 9;
    int32_t codes[2] = {9, 9};
    EXPECT_TRUE(CompareMembership(&now.info, 1, &old.info, 1, slots, &flags, codes));
    EXPECT_EQ(codes[0], kEventMembershipMoved);
    EXPECT_EQ(slots[0], 4) << "the new set's slot";
    EXPECT_EQ(codes[1], kEventLeftSet);
    EXPECT_EQ(slots[1], 0) << "the old set's slot";
    // One bit for each membership that changed: 1 for the first plus 2 for the second.
    EXPECT_EQ(flags, 3);

    // A snapshot compared with itself must reset the codes and flags left by the call before. Port
    // 1 still has two memberships here, so flags of 0 show that they stand for changes, not for
    // memberships held.
    EXPECT_FALSE(CompareMembership(&old.info, 1, &old.info, 1, slots, &flags, codes));
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(CompareMembership(&old.info, 5, &old.info, 1, slots, &flags, codes)) << "port out of range";
}

TEST(MembershipFlags, OnlyLiveMembershipsOfRealSets) {
    const Snap s = MirrorAB().disk(3, "C").set(0, "S", kRaidNormal, {1, 3}, 1).entry(4, 4, "E");
    // Pairs of port and expected bits, 1 for the first membership and 2 for the second. Port 1 is
    // in M and S and gives 3, port 3 is only in S and gives 2. Port 4 has its first flag set but
    // belongs to a one-member entry, so it gives 0, as does the empty port 2.
    const std::pair<int, uint8_t> cases[] = {{0, 1}, {1, 3}, {3, 2}, {4, 0}, {2, 0}};
    for (const auto& [port, expected] : cases) {
        uint8_t flags = 9;
        MembershipFlags(&s.info, port, &flags);
        EXPECT_EQ(flags, expected) << "port " << port;
    }
}

// --- Against the emulated controller ---------------------------------------------------

// Drive 0 a plain disk; controller 0 with a single disk on port 0 and a
// Mirror of ports 1 and 2 in slot 0.
emu::DriveSet MirrorController() {
    // Tests below address the Mirror as drive 2, and one of them asserts it. A change to the disks
    // plugged here has to keep that number.
    emu::DriveSet set;
    set.addPlainDisk(Disk("SYSTEM"));
    const int c = set.addController();
    for (int port = 0; port < 3; ++port) set.plugDisk(c, port, Disk("DISK-" + std::to_string(port)));
    emu::RaidSpec mirror = emu::RaidSpec::onPorts(kLevelMirror, {1, 2});
    mirror.name = "Mirror";
    set.createRaid(c, mirror);
    return set;
}

class Monitor : public EmulatedLibrary {
protected:
    // Enumeration records the state that later events are compared with, so the set must be
    // installed first and changes made only afterwards. A failed ASSERT_EQ leaves just this
    // function, not the test that called it.
    void start(const emu::DriveSet& set) {
        install(set);
        ASSERT_EQ(EnumerateControllers(nullptr), 1);
    }

    // One monitor cycle: enumerate again after a drive change, then read the
    // events of each controller with pending ones.
    std::vector<Ev> cycle(int32_t* kind = nullptr) {
        // Must come before polling: a created or deleted set changes the drives, and the
        // controller may then have to be reached through another one.
        if (DetectHardwareChange()) EnumerateControllers(nullptr);
        std::vector<Ev> all;
        for (int c = 0; c < Library().controllerCount; ++c) {
            int32_t pendingKind = -1;
            if (!PollControllerEvents(c, &pendingKind)) continue;
            // Written only for a controller with pending events. Otherwise the caller's value
            // stays, and with several such controllers the last one wins.
            if (kind) *kind = pendingKind;
            CONTROLLER_INFO previous{};
            CONTROLLER_EVENT events[kMaxEventsPerReport]{};
            // Starts at -1 to match a failed read, where ControllerEvent returns -1 and leaves the
            // count alone. Events() then gives an empty list.
            int32_t count = -1;
            const int32_t n = ControllerEvent(c, &previous, events, &count);
            EXPECT_EQ(n, count);
            const auto found = Events(events, n, c);
            all.insert(all.end(), found.begin(), found.end());
        }
        return all;
    }
};

struct MonitorCase {
    const char* name;
    std::function<void(emu::DriveSet&)> change;
    std::vector<Ev> expected;
};

// Monitor already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MonitorReports : public Monitor, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorReports, TheChangeOnce) {
    start(MirrorController());
    change(GetParam().change);
    EXPECT_EQ(cycle(), GetParam().expected);
    EXPECT_EQ(now().controller(0).eventFlags, (std::array<uint8_t, 10>{})) << "the flags are cleared";
    // The second cycle has no change in between, so an event that appeared again here would mean
    // that the flags or the previous table had not moved on.
    EXPECT_EQ(cycle(), std::vector<Ev>{}) << "reported once";
}

// The middle number follows the same rules as in the diff cases: MemberFailed gives slot 0,
// MirrorDeleted gives membership 1, and an entry plugged into slot 2 still gives 0. A rebuild that
// starts on a Normal set gives no event.
INSTANTIATE_TEST_SUITE_P(
    Changes, MonitorReports,
    ::testing::Values(
        MonitorCase{"DiskPlugged", [](emu::DriveSet& s) { s.plugDisk(0, 4, Disk("NEW")); }, {{14, 0, 4}}},
        MonitorCase{"DiskUnplugged", [](emu::DriveSet& s) { s.unplugDisk(0, 0); }, {{15, 0, 0}}},
        MonitorCase{"OneMemberEntryPlugged", [](emu::DriveSet& s) { s.plugDiskAsEntry(0, 3, Disk("E"), 2); },
                    {{14, 0, 3}}},
        MonitorCase{"MemberFailed", [](emu::DriveSet& s) { s.failDisk(0, 2); }, {{9, 0, 2}}},
        MonitorCase{"MirrorDeleted", [](emu::DriveSet& s) { s.deleteRaid(0, 0); }, {{19, 1, 1}, {19, 1, 2}}},
        MonitorCase{"RebuildStarted", [](emu::DriveSet& s) { s.rebuild(0, 0); }, {}}),
    [](const auto& info) { return info.param.name; });

// The two events are not symmetrical: arrival carries 0 in the middle, departure carries the
// entry's slot, 3.
TEST_F(Monitor, AOneMemberEntryComesAndGoesWithItsSlot) {
    start(MirrorController());
    change([](emu::DriveSet& s) { s.plugDiskAsEntry(0, 4, Disk("E"), 3); });
    EXPECT_EQ(cycle(), (std::vector<Ev>{{14, 0, 4}}));
    change([](emu::DriveSet& s) { s.unplugDisk(0, 4); });
    EXPECT_EQ(cycle(), (std::vector<Ev>{{15, 3, 4}}));
}

// Follows slot 0 through its states: member gone (9), a new disk in its place with the set
// rebuilding (11), progress (13), rebuilt (4). The first two name port 2, the later ones concern
// the whole set and have port 0. Each step relies on the state left by the one before.
TEST_F(Monitor, AMemberGoneComesBackIsRebuiltWithProgressOnTheWay) {
    start(MirrorController());
    change([](emu::DriveSet& s) { s.failDisk(0, 2); });
    EXPECT_EQ(cycle(), (std::vector<Ev>{{9, 0, 2}}));
    change([](emu::DriveSet& s) { s.plugDisk(0, 2, Disk("REPLACEMENT")); });
    EXPECT_EQ(cycle(), (std::vector<Ev>{{11, 0, 2}}));

    int32_t kind = -1;
    change([](emu::DriveSet& s) { s.rebuild(0, 0, 40); });
    EXPECT_EQ(cycle(&kind), (std::vector<Ev>{{13, 0, 0}}));
    EXPECT_EQ(kind, kPendingProgressOnly);
    EXPECT_EQ(GetRebuildPercent(0, 0), 40);
    change([](emu::DriveSet& s) { s.rebuild(0, 0); });
    EXPECT_EQ(cycle(&kind), (std::vector<Ev>{{13, 0, 0}}));
    EXPECT_EQ(GetRebuildPercent(0, 0), 50);

    change([](emu::DriveSet& s) { s.finishRebuild(0, 0); });
    EXPECT_EQ(cycle(&kind), (std::vector<Ev>{{4, 0, 0}}));
    EXPECT_EQ(kind, kPendingChanges);
}

// Creating the Mirror turns two single disks into one set and so changes the drives, which makes
// the repeated enumeration in cycle() matter. Before that, the controller is reached through drive
// 2, the last of its two disks.
TEST_F(Monitor, ACreatedAndADeletedMirrorAfterTheDrivesChanged) {
    emu::DriveSet set;
    set.addPlainDisk(Disk("SYSTEM"));
    set.addController();
    set.plugDisk(0, 0, Disk("A", 1000));
    set.plugDisk(0, 3, Disk("B", 1200));
    start(set);
    EXPECT_STREQ(Library().slots[0].devicePath, PathOf(2).c_str());

    RAID_SETUP mirror{};
    mirror.level = kLevelMirror;
    mirror.memberCount = 2;
    // ports[0] keeps the zero from the initialiser, so the members are ports 0 and 3, where A and
    // B were plugged. The size of 999 stays below the 1000 units of the smaller disk.
    mirror.ports[1] = 3;
    mirror.sizes[0] = mirror.sizes[1] = 999;
    // Worked out from the setup itself, so level, members and sizes have to be filled in first.
    mirror.capacity = GetRaidCapacity(&mirror);
    ASSERT_TRUE(WriteRaidConfig(0, 1, &mirror, 0, nullptr, kConfigCreate));
    EXPECT_EQ(cycle(), (std::vector<Ev>{{18, 1, 0}, {18, 1, 3}}));
    EXPECT_EQ(Val(Library().currentInfo[0].controllerId), 10) << "the controller keeps its id";

    ASSERT_TRUE(WriteRaidConfig(0, 1, &mirror, 0, nullptr, kConfigDelete));
    EXPECT_EQ(cycle(), (std::vector<Ev>{{19, 1, 0}, {19, 1, 3}}));
}

// --- Polling -------------------------------------------------------------------------------

struct FlagCase {
    const char* name;
    // Index into the controller's ten event flag bytes; `bits` is the mask raised in that byte.
    int byte;
    uint8_t bits;
    bool pending;
    int32_t kind;
};

class PollFlags : public Monitor, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(PollFlags, PendingOnlyForChangeOrProgressBits) {
    const FlagCase& c = GetParam();
    start(MirrorController());
    change([&](emu::DriveSet& s) { s.raiseEvents(0, c.byte, c.bits); });
    int32_t kind = -1;
    EXPECT_EQ(PollControllerEvents(0, &kind), c.pending);
    // The kind is written even when nothing is pending: the rows with `pending` false expect
    // kPendingChanges, not the initial -1. Callers have to look at the return value first.
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(now().controller(0).eventFlags[c.byte], c.pending ? 0 : c.bits) << "cleared only when pending";
}

// In byte 0, 0x20 (bit 5) counts as a change but 0xC0 (bits 6 and 7) does not. In byte 5, bits 0
// and 4 mean progress while 0xE0 (bits 5 to 7) is ignored. Byte 3 is ignored even with all its
// bits set.
INSTANTIATE_TEST_SUITE_P(Flags, PollFlags,
                         ::testing::Values(FlagCase{"PortChange", 0, 0x20, true, kPendingChanges},
                                           FlagCase{"RaidChange", 4, 0x10, true, kPendingChanges},
                                           FlagCase{"ProgressOnly", 5, 0x01, true, kPendingProgressOnly},
                                           FlagCase{"ProgressBit4", 5, 0x10, true, kPendingProgressOnly},
                                           FlagCase{"OtherBitsOfByte0", 0, 0xC0, false, kPendingChanges},
                                           FlagCase{"OtherBitsOfByte5", 5, 0xE0, false, kPendingChanges},
                                           FlagCase{"OtherByte", 3, 0xFF, false, kPendingChanges}),
                         [](const auto& info) { return info.param.name; });

// Progress is raised in byte 5 and a change in byte 4. A single poll reports the change and clears
// both bytes, so no second poll follows for the progress.
TEST_F(Monitor, ChangesWinOverProgress) {
    start(MirrorController());
    change([](emu::DriveSet& s) {
        s.raiseEvents(0, 5, 0x01);
        s.raiseEvents(0, 4, 0x01);
    });
    int32_t kind = -1;
    EXPECT_TRUE(PollControllerEvents(0, &kind));
    EXPECT_EQ(kind, kPendingChanges);
    EXPECT_EQ(now().controller(0).eventFlags, (std::array<uint8_t, 10>{}));
}

TEST_F(Monitor, AControllerThatFellAsleepIsWokenAtItsMovedCommandSector) {
    start(MirrorController());
    const int drive = 2;  // the Mirror's drive, through which the controller is reached
    ASSERT_STREQ(Library().slots[0].devicePath, PathOf(drive).c_str());
    // The sector just below the start of the first partition, by the same rule that gives 39 for
    // LBA 40 below.
    ASSERT_EQ(Library().slots[0].commandSector, 62u);
    change([&](emu::DriveSet& s) {
        // The set's first partition now starts at LBA 40: the command sector moves to 39.
        emu::Sector mbr = s.mediaOf(drive)->sector(0);
        // Byte 454 of the MBR is the starting LBA of the first partition entry: the table begins
        // at 446 and the field lies 8 bytes into the entry.
        wire::putU32(mbr.data() + 454, 40);
        s.mediaOf(drive)->setSector(0, mbr);
        emu::Sector bootCode;
        bootCode.fill(0x5C);
        s.mediaOf(drive)->setSector(39, bootCode);
        s.setStrictWakeup(true);
        s.raiseEvents(0, 0, 0x01);
    });
    // Taken before the poll, which uses this sector for its commands and has to put the boot code
    // back afterwards.
    const emu::Sector before = now().mediaOf(drive)->sector(39);

    int32_t kind = -1;
    EXPECT_TRUE(PollControllerEvents(0, &kind));
    // The poll itself has to notice the new partition start and update the recorded sector, as no
    // enumeration runs in between.
    EXPECT_EQ(Library().slots[0].commandSector, 39u);
    EXPECT_EQ(now().controller(0).eventFlags[0], 0);
    EXPECT_EQ(now().mediaOf(drive)->sector(39), before) << "the command sector is restored";

    change([](emu::DriveSet& s) { s.raiseEvents(0, 4, 0x01); });
    EXPECT_TRUE(PollControllerEvents(0, &kind)) << "awake now: answered at once";
}

TEST_F(Monitor, PollingFailsWhenTheControllerDoesNotAnswer) {
    start(MirrorController());
    emu::DriveFaults silent;
    silent.answerOnRead = 0;
    change([&](emu::DriveSet& s) {
        // Without the drive fault this flag would make the poll return true, so the failure below
        // comes from the silence and not from a lack of events.
        s.raiseEvents(0, 0, 0x01);
        s.setFaults(2, silent);
    });
    int32_t kind = -1;
    EXPECT_FALSE(PollControllerEvents(0, &kind));
    EXPECT_FALSE(PollControllerEvents(1, &kind)) << "no controller recorded";
    EXPECT_FALSE(PollControllerEvents(4, &kind));
    EXPECT_EQ(now().controller(0).eventFlags[0], 0x01) << "nothing cleared";
}

// --- Reading the events --------------------------------------------------------------------

TEST_F(Monitor, AnUnreadableControllerGivesMinusOneAndTheDiagnosticLine) {
    start(MirrorController());
    change([](emu::DriveSet& s) {
        // The unplugged disk is a real change waiting to be reported. It shows at the end that a
        // failed read loses no event.
        s.unplugDisk(0, 0);
        emu::DriveFaults unreadable;
        unreadable.readFails = true;
        s.setFaults(2, unreadable);
    });
    const CONTROLLER_INFO before = Library().previousInfo[0];
    CONTROLLER_INFO previous{};
    CONTROLLER_EVENT events[kMaxEventsPerReport]{};
    int32_t count = 7;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ControllerEvent(0, &previous, events, &count), -1);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix only, so the text after the colon is left open.
    EXPECT_EQ(printed.rfind("ControllerEvent: GetControllerInfo failed!\n: ", 0), 0u) << printed;
    EXPECT_EQ(count, 7);
    EXPECT_EQ(std::memcmp(&Library().previousInfo[0], &before, sizeof before), 0) << "the previous table is kept";

    change([](emu::DriveSet& s) { s.setFaults(2, emu::DriveFaults{}); });
    // The table kept from before the failure is still the base of the comparison, so the unplugged
    // disk gives its one event now, and `previous` receives that old table.
    EXPECT_EQ(ControllerEvent(0, &previous, events, &count), 1) << "the change is still reported";
    EXPECT_EQ(std::memcmp(&previous, &before, sizeof before), 0);
}

TEST_F(Monitor, AControllerMissingFromThePreviousTableGivesNothing) {
    start(MirrorController());
    change([](emu::DriveSet& s) { s.unplugDisk(0, 0); });
    // Only the recorded previous table gets another id, so the controller that is read finds no
    // counterpart there, although a disk was in fact unplugged.
    Library().previousInfo[0].controllerId = 99;
    CONTROLLER_INFO previous{};
    std::memset(&previous, 0xAB, sizeof previous);
    CONTROLLER_EVENT events[kMaxEventsPerReport];
    std::memset(events, 0xAB, sizeof events);
    int32_t count = -1;
    EXPECT_EQ(ControllerEvent(0, &previous, events, &count), 0);
    // The 0xAB fill is still in place, which shows that neither the previous table nor the event
    // buffer was written.
    EXPECT_EQ(Val(previous.marker), 0xAB);
    EXPECT_EQ(Val(events[0].port), 0xAB);
}

}  // namespace
}  // namespace corvan
