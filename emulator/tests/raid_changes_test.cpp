// How a RAID set lives on: members that fail and come back, rebuilds that
// start, move on and end, and the event flags each change raises.
#include "emulator_fixture.h"

namespace emu::test {
namespace {

using namespace corvan;

// Controller 0 with disks on ports 0-3 and a set of `level` over `ports` in slot 0.
DriveSet SetOf(uint8_t level, const std::vector<int>& ports, bool backup = false) {
    DriveSet set;
    set.addController();
    // All four ports get a disk even when the set uses fewer; the rest stay single disks, which
    // some tests rely on.
    for (int port = 0; port < 4; ++port) set.plugDisk(0, port, diskSpec("DISK", "D" + std::to_string(port)));
    RaidSpec wanted = RaidSpec::onPorts(level, ports);
    wanted.backup = backup;
    set.createRaid(0, wanted);
    // Building the set raises events of its own. Clearing them lets a test read just what its
    // later steps cause.
    set.controller(0).eventFlags = {};
    return set;
}

// Returns a reference into the set, so it must not outlive it, and each call sees the current
// state.
const RaidSet& Slot0(const DriveSet& set) { return set.controller(0).raids[0]; }

struct ReturnCase {
    const char* name;
    uint8_t level;
    std::vector<int> ports;
    bool backup;
    // Ports, not member indexes. The order matters where the state depends on what was already
    // missing.
    std::vector<int> failed;  // in this order
    int back;                 // the port that gets a disk again
    uint8_t state;
    uint8_t rebuildSlot;
};

class MemberReturns : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(MemberReturns, TheSetTakesItBack) {
    const ReturnCase& c = GetParam();
    DriveSet set = SetOf(c.level, c.ports, c.backup);
    for (int port : c.failed) set.failDisk(0, port);
    // The failures raise flags too, so they are cleared to leave those of the returning disk.
    set.controller(0).eventFlags = {};
    // A disk presented on its own would take the next free number. An unchanged value afterwards
    // shows that it did not.
    const int drivesBefore = set.nextFreeDrive();

    set.plugDisk(0, c.back, diskSpec("NEW", "N1"));
    const Port& port = set.controller(0).ports[c.back];
    EXPECT_EQ(port.state, kPortRaidMember);
    EXPECT_TRUE(port.first.flag);
    EXPECT_EQ(Slot0(set).state, c.state);
    EXPECT_EQ(Slot0(set).rebuildSlot, c.rebuildSlot);
    EXPECT_EQ(set.nextFreeDrive(), drivesBefore) << "a member is presented through its set";
    // Byte 0 has one bit per port, so port 3 gives 1 << 3 = 8. Byte 4 reports the change of the
    // set in slot 0.
    EXPECT_EQ(set.controller(0).eventFlags[0], 1u << c.back);
    EXPECT_EQ(set.controller(0).eventFlags[4], 0x01);
}

// A stripe has nothing to rebuild from and is Normal at once. A RAID 5 on ports 0 to 2 that lost 0
// and 2 still lacks 0 when 2 returns, so it is Degrade and no rebuild starts. On four ports,
// losing three and regaining one leaves two missing, hence Broken. In RAID 10, ports 2 and 3 form
// a pair, and one of them back makes it Degrade.
INSTANTIATE_TEST_SUITE_P(
    Levels, MemberReturns,
    ::testing::Values(ReturnCase{"MirrorRebuilds", kLevelMirror, {0, 1}, false, {1}, 1, kRaidRebuilding, 1},
                      ReturnCase{"BackupMirrorBacksUp", kLevelMirror, {0, 1}, true, {0}, 0, kRaidBackup, 0},
                      ReturnCase{"StripeIsWholeAgain", kLevelStripe, {0, 1}, false, {0}, 0, kRaidNormal, kNoRebuild},
                      ReturnCase{"Raid5StillMissesOne", kLevelRaid5, {0, 1, 2}, false, {0, 2}, 2, kRaidDegrade,
                                 kNoRebuild},
                      ReturnCase{"Raid5StillBroken", kLevelRaid5, {0, 1, 2, 3}, false, {0, 1, 2}, 1, kRaidBroken,
                                 kNoRebuild},
                      ReturnCase{"Raid10PairHalfBack", kLevelMirror, {0, 1, 2, 3}, false, {2, 3}, 3, kRaidDegrade,
                                 kNoRebuild}),
    [](const auto& info) { return info.param.name; });

TEST(MemberReturns, ADiskTooSmallForTheMemberStaysASingleDisk) {
    DriveSet set = SetOf(kLevelMirror, {0, 1});
    set.failDisk(0, 1);
    // Smaller than the member it would replace, so the set does not take it. It gets a drive of
    // its own and the set stays Degrade.
    set.plugDisk(0, 1, diskSpec("SMALL", "S1", 10));
    EXPECT_EQ(set.controller(0).ports[1].state, kPortSingleDisk);
    EXPECT_GE(set.driveOf({0, PresentedKind::SingleDisk, 1}), 0);
    EXPECT_EQ(Slot0(set).state, kRaidDegrade);
}

TEST(MemberReturns, NoOneMemberEntryWhereASetMissesItsMember) {
    DriveSet set = SetOf(kLevelMirror, {0, 1});
    set.failDisk(0, 1);
    // Taking the disk as a set of its own would conflict with the set still waiting for this port.
    // The checks below show that the refusal changes neither port nor member.
    EXPECT_THROW(set.plugDiskAsEntry(0, 1, diskSpec("E", "E1")), Error);
    EXPECT_FALSE(set.controller(0).ports[1].disk) << "nothing was plugged";
    EXPECT_FALSE(Slot0(set).members[1].present);
}

struct LossCase {
    const char* name;
    std::vector<int> ports;
    // A member index, whereas the next field is a port. The cases use ports counted from 0, so the
    // two numbers coincide.
    uint8_t rebuilding;  // member being rebuilt
    int failed;          // port
    uint8_t state;
    uint8_t rebuildSlot;
};

class LossWhileRebuilding : public ::testing::TestWithParam<LossCase> {};

TEST_P(LossWhileRebuilding, EndsOrKeepsTheRebuild) {
    const LossCase& c = GetParam();
    DriveSet set = SetOf(kLevelMirror, c.ports);
    // Controller 0, slot 0, 30 percent done, then the member to rebuild.
    set.rebuild(0, 0, 30, c.rebuilding);
    set.failDisk(0, c.failed);
    EXPECT_EQ(Slot0(set).state, c.state);
    EXPECT_EQ(Slot0(set).rebuildSlot, c.rebuildSlot);
}

// With member 1 being rebuilt, losing it ends the rebuild but leaves the good copy. Losing member
// 0 takes the source and breaks the set. In RAID 10 a loss in the pair 2 and 3 leaves the rebuild
// in the first pair running.
INSTANTIATE_TEST_SUITE_P(
    Members, LossWhileRebuilding,
    ::testing::Values(LossCase{"MirrorLosesTheDiskItRebuilds", {0, 1}, 1, 1, kRaidDegrade, kNoRebuild},
                      LossCase{"MirrorLosesItsSource", {0, 1}, 1, 0, kRaidBroken, kNoRebuild},
                      LossCase{"Raid10LosesTheOtherPair", {0, 1, 2, 3}, 1, 2, kRaidRebuilding, 1},
                      LossCase{"Raid10LosesTheRebuildsPartner", {0, 1, 2, 3}, 1, 0, kRaidBroken, kNoRebuild}),
    [](const auto& info) { return info.param.name; });

TEST(Rebuild, StartsMovesOnAndEndsWithItsFlags) {
    DriveSet set = SetOf(kLevelMirror, {0, 1, 2, 3});  // RAID 10: progress counts half the size
    const uint32_t half = Slot0(set).size / 2;
    // With no percentage or member given, a new rebuild starts at 0 on the last member. The start
    // is a change of state, so byte 4 is flagged and the progress byte 5 is not.
    set.rebuild(0, 0);
    EXPECT_EQ(Slot0(set).state, kRaidRebuilding);
    EXPECT_EQ(Slot0(set).rebuildSlot, 3) << "the last member";
    EXPECT_EQ(Slot0(set).rebuildPosition, 0u);
    EXPECT_EQ(set.controller(0).eventFlags[4], 0x01);
    EXPECT_EQ(set.controller(0).eventFlags[5], 0x00);

    set.controller(0).eventFlags = {};
    set.rebuild(0, 0, 25);
    // Percentages are rounded up to whole units: a half of 14901 at 25 percent is 3725.25 and is
    // stored as 3726.
    EXPECT_EQ(Slot0(set).rebuildPosition, (half * 25 + 99) / 100);
    // Calling without a percentage on a running rebuild moves it on, here from 25 to 35 and then
    // 45.
    set.rebuild(0, 0);
    set.rebuild(0, 0);
    EXPECT_EQ(Slot0(set).rebuildPosition, (half * 45 + 99) / 100) << "ten points further each time";
    EXPECT_EQ(set.controller(0).eventFlags[4], 0x00);
    EXPECT_EQ(set.controller(0).eventFlags[5], 0x01) << "progress only";
    set.rebuild(0, 0, 99);
    // Ten more would be 109. Progress stops at 99, so ending the rebuild is left to finishRebuild.
    set.rebuild(0, 0);
    EXPECT_EQ(Slot0(set).rebuildPosition, (half * 99 + 99) / 100) << "at most 99 percent";

    set.finishRebuild(0, 0);
    EXPECT_EQ(Slot0(set).state, kRaidNormal);
    EXPECT_EQ(Slot0(set).rebuildSlot, kNoRebuild);
    // The flags were last cleared before the progress steps and byte 4 was still zero after them,
    // so this bit comes from finishing.
    EXPECT_EQ(set.controller(0).eventFlags[4], 0x01);
}

TEST(Rebuild, RefusesWhatCannotBeRebuilt) {
    DriveSet stripe = SetOf(kLevelStripe, {0, 1});
    EXPECT_THROW(stripe.rebuild(0, 0), Error);
    EXPECT_THROW(stripe.rebuild(0, 1), Error) << "an empty slot";
    EXPECT_THROW(stripe.finishRebuild(0, 0), Error) << "no rebuild running";

    DriveSet mirror = SetOf(kLevelMirror, {0, 1});
    // Accepted progress ends at 99, in line with the cap above, and a two-member set has indexes 0
    // and 1.
    EXPECT_THROW(mirror.rebuild(0, 0, 100), Error);
    EXPECT_THROW(mirror.rebuild(0, 0, -1, 2), Error) << "no member 2";
    // From here on the set lacks a member and port 1 is empty, which the three refusals below
    // depend on.
    mirror.failDisk(0, 1);
    EXPECT_THROW(mirror.rebuild(0, 0), Error) << "a member is missing";
    EXPECT_THROW(mirror.failDisk(0, 2), Error) << "a single disk is no member";
    EXPECT_THROW(mirror.failDisk(0, 1), Error) << "the port is empty";

    // A new set is needed because the one above is no longer complete. A running rebuild keeps its
    // member, and naming another one is refused instead of switching over.
    DriveSet running = SetOf(kLevelMirror, {0, 1});
    running.rebuild(0, 0, 10, 1);
    EXPECT_THROW(running.rebuild(0, 0, 20, 0), Error) << "another member is being rebuilt";
}

}  // namespace
}  // namespace emu::test
