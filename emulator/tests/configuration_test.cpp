// The firmware's configuration commands: set names, configuration blocks
// and set properties, as frames reach the firmware.
#include <algorithm>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "emulator_fixture.h"
#include "firmware.h"
#include "queries.h"
#include "state_file.h"

namespace emu::test {
namespace {

using namespace corvan;
using namespace corvan::wire;
using firmware::kStatusBadRequest;

// Writes configuration commands byte by byte, hands them to the firmware as finished frames and
// checks the status byte together with the resulting drive set. Block lays out member and RAID
// entries, frameOf wraps a command, and the senders call firmware::answer on a local DriveSet, so
// most tests need no backend; the strict wake-up test installs one and talks to opened drives. A
// name that was sent waits in the controller until the next configuration block takes or drops it,
// so the order of sends matters. Event flags accumulate as well, and tests clear them before the
// change they measure.
constexpr uint64_t kDiskGigabytes = 100;
const uint32_t kUnits = static_cast<uint32_t>(sectorsForGigabytes(kDiskGigabytes) / kUnitSectors);

// Controller 0 with single disks on all five ports (drives 1-5).
DriveSet FiveDisks() {
    DriveSet set;
    set.addPlainDisk(diskSpec("SYSTEM", "SYS"));
    set.addController();
    // Drive 0 is the system disk, so plugging the ports in ascending order gives port p the drive
    // number p + 1. Tests rely on that numbering.
    for (int port = 0; port < kPortCount; ++port)
        set.plugDisk(0, port, diskSpec("DISK", "D" + std::to_string(port), kDiskGigabytes));
    // Plugging the disks raises flags of its own; without this reset they would mix with those of
    // the command under test.
    set.controller(0).eventFlags = {};
    return set;
}

// A configuration block written entry by entry.
struct Block {
    // Zeroed at the start, so a byte that no writer sets, such as byte 3 of an entry, reaches the
    // firmware as zero.
    std::array<uint8_t, kConfigBlockSize> bytes{};
    int entries = 0;

    // Appends an entry at the next free place and returns the block for chaining. The place
    // follows from the order of the calls, whereas `index` is the member's position within its
    // set.
    Block& member(uint8_t op, int raid, int index, int port, uint32_t size, int membershipSlot = 0, uint32_t offset = 0) {
        uint8_t* e = bytes.data() + kConfigMemberEntrySize * entries++;
        e[0] = op;
        e[1] = static_cast<uint8_t>(raid);
        e[2] = static_cast<uint8_t>(index);
        e[4] = static_cast<uint8_t>(port);
        e[5] = static_cast<uint8_t>(membershipSlot);
        putU32(e + 8, offset);
        putU32(e + 12, size);
        return *this;
    }
    // Writes the entry at the place given by number `i`, not by call order, so it may come before
    // or after the members it describes. The member count is the caller's claim and is not
    // compared with the entries, which lets a test send a mismatch.
    Block& raid(int i, uint8_t level, int memberCount, const char* password = "") {
        uint8_t* e = bytes.data() + kConfigRaidEntries + kConfigRaidEntrySize * i;
        e[0] = 1;
        e[1] = level;
        e[2] = static_cast<uint8_t>(memberCount);
        // Copied without its terminator; what follows it keeps the zeros of the fresh block.
        std::memcpy(e + 24, password, std::strlen(password));
        return *this;
    }
    // A set of `level` over `ports`, each member `size` units: RAID number `raid`.
    Block& create(int raid, uint8_t level, std::vector<int> ports, uint32_t size) {
        // Members get their index from the order of `ports` and use membership slot 0 at offset 0.
        // With ports {1, 3} this writes index 0 on port 1 and index 1 on port 3, and the RAID
        // entry below counts 2.
        for (size_t j = 0; j < ports.size(); ++j) member(kOpCreate, raid, static_cast<int>(j), ports[j], size);
        return this->raid(raid, level, static_cast<int>(ports.size()));
    }
};

// Joins the class and code bytes in `head` with the body, then lets BuildCommand turn them into a
// frame in a zeroed sector. The first argument is the same for each frame, since the senders below
// look at nothing but the status byte of the reply.
Sector frameOf(std::initializer_list<uint8_t> head, const uint8_t* body, size_t length) {
    std::vector<uint8_t> command(head);
    command.insert(command.end(), body, body + length);
    Sector frame{};
    BuildCommand(7, command.data(), command.size(), frame.data());
    return frame;
}

// Sends the whole block, used entries or not, and returns the firmware's status. The firmware
// works on `set` in place, so callers read the outcome from the same object.
uint8_t configure(DriveSet& set, const Block& block) {
    const Sector reply =
        firmware::answer(set, 0, frameOf({kCmdWriteConfig.cls, kCmdWriteConfig.code}, block.bytes.data(), kConfigBlockSize));
    return reply[kFrameStatus];
}

// The body is the port, the membership slot and 32 bytes of name. A name is thus tied to a
// membership and not to a RAID slot, because the set it is meant for does not exist yet. `name`
// has to fit the 40-byte field, of which 32 bytes are sent.
uint8_t sendName(DriveSet& set, int port, int membershipSlot, const std::string& name) {
    uint8_t body[2 + 32] = {static_cast<uint8_t>(port), static_cast<uint8_t>(membershipSlot)};
    char field[40] = {};
    std::memcpy(field, name.data(), name.size());
    // Names travel with the two bytes of each pair exchanged, so "Beta" goes out as "eBat".
    SwapBytePairs(field, field);
    std::memcpy(body + 2, field, 32);
    return firmware::answer(set, 0, frameOf({kCmdSetRaidName.cls, kCmdSetRaidName.code}, body, sizeof body))[kFrameStatus];
}

// Addresses a RAID slot directly, unlike sendName, and takes effect at once without a
// configuration block. Bytes of the property block that are not set here stay zero.
uint8_t setProperty(DriveSet& set, int slot, uint8_t subCommand, const char* password) {
    uint8_t block[kPropertyBlockSize] = {static_cast<uint8_t>(slot), subCommand};
    std::memcpy(block + kPropertyPassword, password, std::strlen(password));
    return firmware::answer(set, 0, frameOf({kCmdSetProperty.cls, kCmdSetProperty.code}, block, sizeof block))[kFrameStatus];
}

// The session's SetUp sets the command signature and builds the CRC table before a test body runs,
// so frames can be built even where no backend is installed.
class ConfigurationTest : public LibrarySession {};

struct LevelCase {
    const char* name;
    uint8_t level;
    std::vector<int> ports;
    uint32_t setSize;  // in member sizes of 1000 units
    const char* setName;
};

class CreatedLevels : public ConfigurationTest, public ::testing::WithParamInterface<LevelCase> {};

// Checks both sides of a creation: the new set in slot 0 and the ports that gave up their own
// drives. For the Mirror of ports 1 and 3, drives 2 and 4 go away, the set takes number 2, and the
// port flags are 0x02 | 0x08 = 0x0A.
TEST_P(CreatedLevels, TakeTheirDisksAndPresentOneDrive) {
    const LevelCase& c = GetParam();
    DriveSet set = FiveDisks();
    ASSERT_EQ(configure(set, Block().create(0, c.level, c.ports, 1000)), kStatusSuccess);

    const Controller& ctl = set.controller(0);
    const RaidSet& made = ctl.raids[0];
    EXPECT_EQ(made.existence, kSlotRaidSet);
    EXPECT_EQ(made.level, c.level);
    EXPECT_EQ(made.state, kRaidNormal);
    EXPECT_EQ(made.size, c.setSize * 1000);
    EXPECT_EQ(made.name, c.setName);
    EXPECT_EQ(made.members.size(), c.ports.size());
    uint8_t portBits = 0;
    for (size_t j = 0; j < c.ports.size(); ++j) {
        const int port = c.ports[j];
        portBits |= static_cast<uint8_t>(1u << port);
        EXPECT_EQ(ctl.ports[port].state, kPortRaidMember);
        EXPECT_EQ(ctl.ports[port].first.memberIndex, j);
        EXPECT_EQ(set.driveOf({0, PresentedKind::SingleDisk, port}), -1) << "port " << port;
    }
    // The case lists its ports in ascending order, so the first port's former drive number is the
    // lowest one released.
    EXPECT_EQ(set.driveOf({0, PresentedKind::RaidSet, 0}), 1 + c.ports.front()) << "the lowest free drive number";
    EXPECT_EQ(ctl.eventFlags[0], portBits);
    EXPECT_EQ(ctl.eventFlags[4], 0x01);
}

// One member's worth of space goes to parity in RAID 3 and RAID 5: five members of 1000 units give
// 4000. A Mirror over four disks keeps the Mirror level but has the size of two members and the
// default name of a RAID 10.
INSTANTIATE_TEST_SUITE_P(
    Levels, CreatedLevels,
    ::testing::Values(LevelCase{"Stripe", kLevelStripe, {0, 1}, 2, "Stripe Set"},
                      LevelCase{"Mirror", kLevelMirror, {1, 3}, 1, "Mirror Set"},
                      LevelCase{"Jbod", kLevelJbod, {0, 2, 4}, 3, "JBOD Set"},
                      LevelCase{"Raid3", kLevelRaid3, {0, 1, 2}, 2, "RAID 3 Set"},
                      LevelCase{"Clone", kLevelClone, {0, 1}, 1, "CLONE Set"},
                      LevelCase{"Raid5", kLevelRaid5, {0, 1, 2, 3, 4}, 4, "RAID 5 Set"},
                      LevelCase{"Raid10AsFourDiskMirror", kLevelMirror, {0, 1, 2, 3}, 2, "RAID 10 Set"}),
    [](const auto& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    // A function, so the block is put together when the test runs and not while the cases are
    // being registered.
    std::function<Block()> block;
};

class RefusedBlocks : public ConfigurationTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBlocks, ChangeNothingAndDropTheNames) {
    DriveSet set = FiveDisks();
    // Gives the cases that name an existing set something to hit, and leaves ports 0 to 2 as
    // single disks.
    set.createRaid(0, RaidSpec::onPorts(kLevelMirror, {3, 4}));
    ASSERT_EQ(sendName(set, 0, 0, "Waiting"), kStatusSuccess);
    // Copied after the name was sent, so the copy still holds the pending name that the refusal is
    // expected to drop.
    const DriveSet before = set;

    EXPECT_EQ(configure(set, GetParam().block()), kStatusBadRequest);
    EXPECT_EQ(set.controller(0).pendingNames, decltype(Controller::pendingNames){});
    EXPECT_EQ(toJson(set.data())["drives"], toJson(before.data())["drives"]);
    const auto controllers = [](const DriveSet& s) {
        auto j = toJson(s.data())["controllers"];
        // The pending names are the one permitted difference; left in, they would make the
        // comparison fail for a correct refusal.
        j[0].erase("pendingNames");
        return j;
    };
    EXPECT_EQ(controllers(set), controllers(before));
}

// A block is carried out as a whole or not at all. In SecondSetFails the first Stripe is valid by
// itself, but the second wants port 1 again, so the first must not remain either. NamesOneSetTwice
// reaches the same Mirror through ports 3 and 4 under two RAID numbers. The oversized member asks
// for 1000000 units of a 100 GB disk, which has 2980.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RefusedBlocks,
    ::testing::Values(
        RefusedCase{"DeletesASetThatIsNotThere", [] { return Block().member(kOpDelete, 0, 0, 0, 1000); }},
        RefusedCase{"TakesAlongASetThatIsNotThere",
                    [] { return Block().create(0, kLevelStripe, {0, 1}, 1000).member(kOpTakeAlong, 1, 0, 2, 1000); }},
        RefusedCase{"NamesOneSetTwice",
                    [] { return Block().member(kOpDelete, 0, 0, 3, 1000).member(kOpDelete, 1, 0, 4, 1000); }},
        RefusedCase{"MemberCountDiffers", [] { return Block().member(kOpCreate, 0, 0, 0, 1000).raid(0, kLevelStripe, 2); }},
        RefusedCase{"OneMember", [] { return Block().create(0, kLevelStripe, {0}, 1000); }},
        RefusedCase{"MemberLargerThanItsDisk", [] { return Block().create(0, kLevelStripe, {0, 1}, 1000000); }},
        RefusedCase{"MemberWithoutRaidEntry",
                    [] { return Block().create(0, kLevelStripe, {0, 1}, 1000).member(kOpCreate, 2, 0, 2, 1000); }},
        RefusedCase{"UnknownOperation", [] { return Block().member(0x77, 0, 0, 0, 1000); }},
        RefusedCase{"UnknownLevel", [] { return Block().create(0, 9, {0, 1}, 1000); }},
        RefusedCase{"SecondSetFails",
                    [] { return Block().create(0, kLevelStripe, {0, 1}, 1000).create(1, kLevelStripe, {1, 2}, 1000); }}),
    [](const auto& info) { return info.param.name; });

// When the Mirror stays, `singleDisks` is empty because both of its disks are still members. It is
// also empty when the Stripe takes both disks.
struct DisplacingCase {
    const char* name;
    std::function<Block()> block;  // a Stripe over disks of the Mirror
    std::vector<int> singleDisks;  // Mirror disks that are single disks afterwards
    bool mirrorStays;
};

class DisplacingBlocks : public ConfigurationTest, public ::testing::WithParamInterface<DisplacingCase> {};

// The manager plans a set over disks that a set holds without deleting that
// set. The firmware removes it first (its other disks become single disks),
// with the flags of a deletion and of a creation; a member in the disk's
// other membership slot leaves the set alone.
TEST_P(DisplacingBlocks, RemoveTheSetWhoseMembershipANewMemberTakes) {
    const DisplacingCase& c = GetParam();
    DriveSet set = FiveDisks();
    RaidSpec mirror = RaidSpec::onPorts(kLevelMirror, {3, 4});
    // Slot 2 keeps the Mirror apart from the Stripe, which lands in slot 0. The flags then tell
    // deletion and creation apart: 0x04 | 0x01 = 0x05.
    mirror.slot = 2;
    // Cut to 1000 units so that a second membership still finds room on the disk.
    for (RaidMemberSpec& m : mirror.members) m.size = 1000;
    set.createRaid(0, mirror);
    set.controller(0).eventFlags = {};

    ASSERT_EQ(configure(set, c.block()), kStatusSuccess);
    const Controller& ctl = set.controller(0);
    EXPECT_EQ(ctl.raids[2].used(), c.mirrorStays);
    EXPECT_EQ(ctl.raids[0].level, kLevelStripe);
    for (const int port : {3, 4}) {
        // A disk is either single, with a drive of its own, or a member without one; the port
        // state and the drive number have to agree on this.
        const bool single = std::count(c.singleDisks.begin(), c.singleDisks.end(), port) > 0;
        EXPECT_EQ(ctl.ports[port].state, single ? kPortSingleDisk : kPortRaidMember) << "port " << port;
        EXPECT_EQ(set.driveOf({0, PresentedKind::SingleDisk, port}) >= 0, single) << "port " << port;
    }
    EXPECT_EQ(ctl.eventFlags[4], c.mirrorStays ? 0x01 : 0x05) << "the Stripe in slot 0, the Mirror of slot 2 deleted";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DisplacingBlocks,
    ::testing::Values(DisplacingCase{"WholeSet", [] { return Block().create(0, kLevelStripe, {3, 4}, 1000); }, {}, false},
                      DisplacingCase{"PartOfASet", [] { return Block().create(0, kLevelStripe, {0, 3}, 1000); }, {4},
                                     false},
                      DisplacingCase{"OtherMembershipSlot",
                                     [] {
                                         // Port 3 joins through membership slot 1 at offset 1000,
                                         // beyond the 1000 units of the Mirror's member, so both
                                         // sets can share the disk.
                                         return Block()
                                             .member(kOpCreate, 0, 0, 0, 1000)
                                             .member(kOpCreate, 0, 1, 3, 1000, 1, 1000)
                                             .raid(0, kLevelStripe, 2);
                                     },
                                     {}, true}),
    [](const auto& info) { return info.param.name; });

// Ports run from 0 to 4 and membership slots from 0 to 1, and a control character in a name is
// refused. The refused "Tab\tName" aims at the same membership as "Alpha" and must not replace it,
// as the name of the created Mirror shows.
TEST_F(ConfigurationTest, ANameWaitsOnlyForTheNextConfiguration) {
    DriveSet set = FiveDisks();
    EXPECT_EQ(sendName(set, 0, 0, "Alpha"), kStatusSuccess);
    EXPECT_EQ(sendName(set, 2, 1, "Beta"), kStatusSuccess);
    EXPECT_EQ(sendName(set, 5, 0, "Nowhere"), kStatusBadRequest);
    EXPECT_EQ(sendName(set, 0, 2, "Nowhere"), kStatusBadRequest);
    EXPECT_EQ(sendName(set, 0, 0, "Tab\tName"), kStatusBadRequest);
    ASSERT_EQ(configure(set, Block().create(0, kLevelMirror, {0, 1}, 1000)), kStatusSuccess);
    EXPECT_EQ(set.controller(0).raids[0].name, "Alpha");

    // "Beta" waited for membership slot 1 of port 2, which this configuration did not use.
    Block onPort2;
    // Uses exactly the membership "Beta" was sent for, so the default name proves that the earlier
    // configuration dropped it. Offset 2000 plus 500 units stays within the disk's 2980, and the
    // set lands in slot 1 because "Alpha" holds slot 0.
    onPort2.member(kOpCreate, 0, 0, 2, 500, 1, 2000).member(kOpCreate, 0, 1, 3, 500).raid(0, kLevelStripe, 2);
    ASSERT_EQ(configure(set, onPort2), kStatusSuccess);
    EXPECT_EQ(set.controller(0).raids[1].name, "Stripe Set");
}

TEST_F(ConfigurationTest, NewSetsGetSerialsNoOtherSetHasAndTheirPassword) {
    DriveSet set = FiveDisks();
    char next[16];
    // The serial formed from the counter's next value, for example CRV00000005 when the counter
    // stands at 4. Giving it to an existing set forces the firmware to pass over it.
    std::snprintf(next, sizeof next, "CRV%08u", set.data().serialCounter + 1);
    RaidSpec taken = RaidSpec::onPorts(kLevelMirror, {3, 4});
    taken.serial = next;
    set.createRaid(0, taken);

    ASSERT_EQ(configure(set, Block()
                                 .member(kOpCreate, 0, 0, 0, 1000)
                                 .member(kOpCreate, 0, 1, 1, 1000)
                                 .raid(0, kLevelMirror, 2, "secret")),
              kStatusSuccess);
    // Slot 0 belongs to the Mirror created beforehand, so the new one is in slot 1. Its six-letter
    // password fills the eight-byte field up with two zeros.
    const RaidSet& made = set.controller(0).raids[1];
    EXPECT_NE(made.serial, next);
    EXPECT_EQ(made.password, (std::array<uint8_t, 8>{'s', 'e', 'c', 'r', 'e', 't'}));
}

TEST_F(ConfigurationTest, PasswordsGoOnlyToRaidSets) {
    DriveSet set = FiveDisks();
    set.createRaid(0, RaidSpec::onPorts(kLevelMirror, {0, 1}));
    // Port 4 has to be emptied first, since plugging into an occupied port is refused. Slot 3 then
    // holds an entry that is in use but is not a RAID set.
    set.unplugDisk(0, 4);
    set.plugDiskAsEntry(0, 4, diskSpec("E", "E1"), 3);
    // Eight characters fill the password field completely and leave no room for a terminator, so
    // it must be compared as bytes and not as a string.
    EXPECT_EQ(setProperty(set, 0, kPropertySetupPassword, "12345678"), kStatusSuccess);
    EXPECT_EQ(set.controller(0).raids[0].password, (std::array<uint8_t, 8>{'1', '2', '3', '4', '5', '6', '7', '8'}));
    EXPECT_EQ(setProperty(set, 0, kPropertySetupPassword, ""), kStatusSuccess) << "an empty password clears it";
    EXPECT_EQ(set.controller(0).raids[0].password, (std::array<uint8_t, 8>{}));

    EXPECT_EQ(setProperty(set, 1, kPropertySetupPassword, "x"), kStatusBadRequest) << "an empty slot";
    EXPECT_EQ(setProperty(set, 3, kPropertySetupPassword, "x"), kStatusBadRequest) << "a one-member entry";
    EXPECT_EQ(setProperty(set, 5, kPropertySetupPassword, "x"), kStatusBadRequest);
    EXPECT_EQ(setProperty(set, 0, 3, "x"), kStatusBadRequest) << "an unknown sub-command";
}

TEST_F(ConfigurationTest, KeptDataMovesIntoTheSetAndBackOntoTheDisks) {
    DriveSet set = FiveDisks();
    Sector data;
    data.fill(0x3C);
    // Written to one disk before the set exists, so finding it later in the set, and then on the
    // other disk, shows that it was carried along.
    set.controller(0).ports[0].disk->media.setSector(100, data);

    Block keep;
    keep.member(kOpCreateKeepData, 0, 0, 0, 1000).member(kOpCreateKeepData, 0, 1, 1, 1000).raid(0, kLevelMirror, 2);
    // Byte 3 of RAID entry 0 has no parameter in Block::raid, which leaves it zero, so it is set
    // here directly.
    keep.bytes[kConfigRaidEntries + 3] = 1;
    ASSERT_EQ(configure(set, keep), kStatusSuccess);
    const RaidSet& mirror = set.controller(0).raids[0];
    EXPECT_TRUE(mirror.backup) << "a Mirror that kept its data is a backup Mirror";
    EXPECT_EQ(mirror.media.sector(100), data);

    // Deleting takes member entries alone; no RAID entry is needed. Both members are listed.
    ASSERT_EQ(configure(set, Block().member(kOpDeleteKeepData, 0, 0, 0, 1000).member(kOpDeleteKeepData, 0, 1, 1, 1000)),
              kStatusSuccess);
    // Port 1 did not hold the sector at the beginning; it can only have come from the Mirror.
    EXPECT_EQ(set.controller(0).ports[1].disk->media.sector(100), data);
    EXPECT_EQ(set.driveOf({0, PresentedKind::SingleDisk, 1}), 2);
}

// --- Strict wake-up -------------------------------------------------------------------------

TEST_F(ConfigurationTest, StrictFirmwareAnswersOnlyWokenDrives) {
    // Drive 1 is the single disk and drive 2 the Mirror, two drives of one controller whose
    // wake-up is tracked separately.
    DriveSet scenario = mirrorScenario();
    scenario.setStrictWakeup(true);
    install(scenario);
    const uint8_t status[] = {kCmdGetStatus.cls, kCmdGetStatus.code};
    uint8_t payload[500];

    auto single = OpenPhysicalDrive(1);
    auto mirror = OpenPhysicalDrive(2);
    EXPECT_FALSE(sendAt(single.get(), 62, status, sizeof status)) << "asleep";
    EXPECT_TRUE(guardedStatus(single.get(), payload)) << "the wake-up steps wake it";
    EXPECT_TRUE(sendAt(single.get(), 62, status, sizeof status)) << "and it stays awake";
    EXPECT_FALSE(sendAt(mirror.get(), 62, status, sizeof status)) << "each drive is woken on its own";
    single.reset();
    mirror.reset();

    // The mode was already on. Setting it once more still sends the drive back to sleep, so a test
    // can restart from a sleeping state.
    backend->modify([](DriveSet& s) { s.setStrictWakeup(true); });
    single = OpenPhysicalDrive(1);
    EXPECT_FALSE(sendAt(single.get(), 62, status, sizeof status)) << "asleep again";
    single.reset();

    backend->modify([](DriveSet& s) { s.setStrictWakeup(false); });
    single = OpenPhysicalDrive(1);
    EXPECT_TRUE(sendAt(single.get(), 62, status, sizeof status));
}

TEST_F(ConfigurationTest, AWokenDriveThatIsPresentedAnewSleeps) {
    DriveSet set = mirrorScenario();
    // Marks the steps as done without sending them, as there is no backend here. Switching the
    // mode off and on again must discard them.
    set.drive(1).wakeSteps = kAllWakeSteps;
    set.setStrictWakeup(false);
    EXPECT_TRUE(set.answersFrames(1));
    set.setStrictWakeup(true);
    EXPECT_FALSE(set.answersFrames(1));
    // Woken again so that the replacement of the disk is the one remaining reason for the drive to
    // sleep.
    set.drive(1).wakeSteps = kAllWakeSteps;
    set.unplugDisk(0, 0);
    set.plugDisk(0, 0, diskSpec("NEW", "N1"));
    // The new disk gets the same number back, so the wake-up state must belong to the presented
    // drive and not to its number.
    EXPECT_EQ(set.driveOf({0, PresentedKind::SingleDisk, 0}), 1);
    EXPECT_FALSE(set.answersFrames(1));

    // A round trip through JSON, as saving and loading the state file would do.
    const DriveSet loaded(fromJson(toJson(set.data())));
    EXPECT_TRUE(loaded.data().strictWakeup) << "the mode is kept in the state file";
}

}  // namespace
}  // namespace emu::test
