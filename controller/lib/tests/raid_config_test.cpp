// RAID configuration requests and setup passwords: the frames the library
// sends, byte for byte, and what the emulated controller makes of them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emulated_library.h"
#include "queries.h"
#include "raid_config.h"
#include "scan.h"

namespace corvan {
namespace {

using test::Disk;
using test::EmulatedLibrary;
using test::Val;
using Sector = std::array<uint8_t, 512>;
using Bytes = std::vector<uint8_t>;

// Passes every drive operation on to another backend and keeps the command
// frames written, in order.
class RecordingBackend : public test::ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;

    // Opened drives append here through a reference, so this backend must outlive them. Clearing
    // the list starts a new recording.
    std::vector<Sector> frames;

    // Reduces the recorded frames to class and code, which is enough to check which commands went
    // out and in what order.
    std::vector<wire::Command> commands() const {
        std::vector<wire::Command> list;
        for (const Sector& f : frames) list.push_back({f[wire::kFrameClass], f[wire::kFrameCode]});
        return list;
    }

private:
    // Wraps one opened drive. Reads and SMART calls go straight through; writes are inspected
    // first and then forwarded unchanged.
    struct Drive : OpenDrive {
        Drive(std::unique_ptr<OpenDrive> inner, std::vector<Sector>& frames) : inner(std::move(inner)), frames(frames) {}
        bool readAt(int64_t offset, void* buffer, size_t length) override { return inner->readAt(offset, buffer, length); }
        bool writeAt(int64_t offset, const void* buffer, size_t length) override {
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            // A command frame is told from other sector writes by its full 512-byte length, its
            // signature word and the status 0xFF. The length is tested first, so the later reads
            // stay inside the buffer.
            if (length == 512 && wire::getU32(bytes) == wire::kSignatureWord && bytes[wire::kFrameStatus] == 0xFF) {
                // The frame is copied before the write goes on, so it is kept even if the inner
                // write fails, and the caller may reuse its buffer.
                Sector frame;
                std::memcpy(frame.data(), bytes, 512);
                frames.push_back(frame);
            }
            return inner->writeAt(offset, buffer, length);
        }
        bool smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t size) override {
            return inner->smartReceive(in, out, size);
        }
        std::unique_ptr<OpenDrive> inner;
        std::vector<Sector>& frames;
    };

    std::unique_ptr<OpenDrive> opened(std::unique_ptr<OpenDrive> drive) override {
        // A failed open is handed on as null; wrapped in a Drive it would look like an open drive
        // and crash at its first call.
        if (!drive) return nullptr;
        return std::make_unique<Drive>(std::move(drive), frames);
    }
};

// Also the member size in the requests that name the sets of TwoSets. 2000 is 0x07D0, so it
// appears in the expected blocks as D0 07.
constexpr uint32_t kDiskUnits = 2000;

// Controller 0 with single disks of 2000 units on ports 0-3.
emu::DriveSet FourDisks() {
    emu::DriveSet set;
    set.addPlainDisk(Disk("SYSTEM"));
    set.addController();
    // The serials D0 to D3 differ by port, so the disks can be told apart.
    for (int port = 0; port < 4; ++port) set.plugDisk(0, port, Disk("D" + std::to_string(port), kDiskUnits));
    return set;
}

// FourDisks with a Stripe of ports 0 and 1 in slot 0 and a backup Mirror of
// ports 2 and 3 in slot 1.
emu::DriveSet TwoSets() {
    emu::DriveSet set = FourDisks();
    // The order of the two calls matters: the Stripe has to take slot 0 and the Mirror slot 1,
    // because the expected outcomes look the sets up by slot.
    set.createRaid(0, emu::RaidSpec::onPorts(kLevelStripe, {0, 1}));
    emu::RaidSpec mirror = emu::RaidSpec::onPorts(kLevelMirror, {2, 3});
    mirror.backup = true;
    set.createRaid(0, mirror);
    return set;
}

// A request over the given ports, every member `size` units from offset 0.
RAID_SETUP Request(uint8_t level, std::vector<int> ports, int32_t size, uint8_t keepData = 0) {
    // Zeroing leaves offsets, membership slots, name and password empty, so a test fills in just
    // what it is about. The caller must keep the number of ports within the arrays of RAID_SETUP.
    RAID_SETUP r{};
    r.level = level;
    r.keepData = keepData;
    r.memberCount = static_cast<uint8_t>(ports.size());
    for (size_t j = 0; j < ports.size(); ++j) {
        r.ports[j] = static_cast<uint8_t>(ports[j]);
        r.sizes[j] = size;
    }
    // Computed last because it depends on the level, member count and sizes set above. Two members
    // of 1000 units give 2000 for a Stripe and 1000 for a Mirror.
    r.capacity = GetRaidCapacity(&r);
    return r;
}

// The name in ATA order, as the controller keeps its set names.
void SetName(RAID_SETUP& r, const std::string& text) {
    // Holds at most 40 characters, and the rest stays zero. Swapping is done in place by pairs:
    // "First" becomes "iFsr", a zero byte and "t".
    char name[40] = {};
    std::memcpy(name, text.data(), text.size());
    SwapBytePairs(name, name);
    std::memcpy(r.name, name, sizeof r.name);
}

// Fixture for tests that look at the frames sent as well as at the emulated controller's state
// afterwards. A test calls start() first, then the library, then reads recorder and controller().
class Configure : public EmulatedLibrary {
protected:
    void start(const emu::DriveSet& set) {
        install(set);
        // From here on the library reaches the drives through the recorder, which passes
        // everything on to the fixture's own backend.
        SetDriveBackend(&recorder);
        ASSERT_EQ(EnumerateControllers(nullptr), 1);
        // Enumeration exchanges frames too. Dropping them makes frames[0] the first frame of the
        // call under test.
        recorder.frames.clear();
    }
    const emu::Controller& controller() {
        // The fresh state is stored in a member because the returned reference points into it. The
        // reference holds good until the next call, which replaces the state.
        set = now();
        return set.controller(0);
    }
    // The configuration block of the last frame, which must be CmdWriteConfig.
    Bytes lastBlock() {
        // Without frames the result is empty, so a comparison with a 480-byte block fails instead
        // of reading past the vector.
        if (recorder.frames.empty()) return {};
        const Sector& f = recorder.frames.back();
        EXPECT_EQ((wire::Command{f[9], f[10]}), wire::kCmdWriteConfig);
        EXPECT_EQ(f[12], 0) << "commit byte";
        // The block takes up frame bytes 16 to 495. An offset in a Placed entry therefore lies 16
        // bytes further on in the frame.
        return Bytes(f.begin() + 16, f.begin() + 16 + 480);
    }

    // Built on the base fixture's backend, which exists before this member and is destroyed after
    // it.
    RecordingBackend recorder{backend};
    emu::DriveSet set;
};

// --- The configuration block ----------------------------------------------------------

struct Placed {
    // Counted from the start of the 480-byte block, not of the frame.
    size_t offset;
    Bytes bytes;
};

// One configuration request: the drives it starts from, the two lists handed to WriteRaidConfig,
// the block it must produce and a check of what the controller made of it.
struct BlockCase {
    const char* name;
    std::function<emu::DriveSet()> scenario;
    int32_t mode;
    std::vector<RAID_SETUP> list1;
    // Existing sets that a create request takes along. An empty list is passed to the library as a
    // null pointer.
    std::vector<RAID_SETUP> list2;
    std::vector<Placed> block;  // every non-zero byte of the expected block
    // Receives the controller after the request and the whole drive set from before it, so a case
    // can check that data survived.
    std::function<void(const emu::Controller&, const emu::DriveSet&)> outcome;
};

RAID_SETUP BackupMirror() {
    // The final 1 asks for the data to be kept. In the expected block it shows up as byte 6 of
    // both member records and byte 3 of the set record.
    RAID_SETUP r = Request(kLevelMirror, {0, 1}, 1000, 1);
    // Expected as 34 12 in bytes 10 and 11 of the set record, low byte first. The password follows
    // from byte 24 of that record.
    r.remainingSectors = 0x1234;
    std::memcpy(r.password, "pw12", 4);
    // The name travels in a frame of its own ahead of the block, so none of its characters appear
    // in the expected bytes.
    SetName(r, "Backup");
    return r;
}

// Member records of 16 bytes start at offset 0 and set records at 320, which is 20 times 16. A
// member record holds the set's number within the request in byte 1, the member's number in byte
// 2, its port in byte 4 and its size, low byte first, in bytes 12 to 15: E8 03 is 1000. A set
// record holds the member count in byte 2 and the capacity in bytes 12 to 15. Deleted sets and
// sets of the second list get member records but no set record.
const BlockCase kBlockCases[] = {
    {"Stripe", FourDisks, kConfigCreate, {Request(kLevelStripe, {0, 1}, 1000)}, {},
     {{0, {0xF4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {16, {0xF4, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {320, {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}}},
     [](const emu::Controller& c, const emu::DriveSet&) {
         const emu::RaidSet& s = c.raids[0];
         EXPECT_EQ(s.level, kLevelStripe);
         EXPECT_EQ(s.size, 2000u);
         EXPECT_EQ(s.name, "Stripe Set") << "a name of the controller's own";
         EXPECT_EQ(c.ports[1].state, kPortRaidMember);
     }},
    {"BackupMirror", FourDisks, kConfigCreate, {BackupMirror()}, {},
     {{0, {0xB5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {16, {0xB5, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {320, {1, 1, 2, 1, 0, 0, 0xA1, 0, 0, 0, 0x34, 0x12, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'p', 'w', '1', '2'}}},
     [](const emu::Controller& c, const emu::DriveSet&) {
         const emu::RaidSet& s = c.raids[0];
         EXPECT_EQ(s.level, kLevelMirror);
         EXPECT_TRUE(s.backup);
         EXPECT_EQ(s.name, "Backup");
         // The four characters given are followed by zeros up to the eight bytes of the field.
         EXPECT_EQ(s.password, (std::array<uint8_t, 8>{'p', 'w', '1', '2'}));
         EXPECT_EQ(s.media.sector(0), c.ports[0].disk->media.sector(0)) << "the source disk's data is kept";
     }},
    {"Raid10", FourDisks, kConfigCreate, {Request(kLevelRaid10, {0, 1, 2, 3}, 1000)}, {},
     {{0, {0xF4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {16, {0xF4, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {32, {0xF4, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {48, {0xF4, 0, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {320, {1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}}},
     [](const emu::Controller& c, const emu::DriveSet&) {
         // The request's RAID 10 goes out with the same level byte as a Mirror, 1, and a member
         // count of 4. The capacity is two pairs of 1000 units, 2000 in all.
         EXPECT_EQ(c.raids[0].level, kLevelMirror) << "a four-disk Mirror";
         EXPECT_EQ(c.raids[0].members.size(), 4u);
         EXPECT_EQ(c.raids[0].size, 2000u);
         EXPECT_EQ(c.raids[0].name, "RAID 10 Set");
     }},
    {"DeleteTwoSets", TwoSets, kConfigDelete,
     {Request(kLevelStripe, {0, 1}, kDiskUnits), Request(kLevelMirror, {2, 3}, kDiskUnits, 1)}, {},
     {{0, {0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}},
      {16, {0xD8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}},
      {32, {0x99, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}},
      {48, {0x99, 1, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}}},
     [](const emu::Controller& c, const emu::DriveSet& before) {
         // Both sets go with a single block. Their member records carry set numbers 0 and 1, and
         // the space from 320 on stays zero.
         for (const emu::RaidSet& s : c.raids) EXPECT_FALSE(s.used());
         for (int port = 0; port < 4; ++port) EXPECT_EQ(c.ports[port].state, kPortSingleDisk) << port;
         EXPECT_EQ(c.ports[2].disk->media.sector(0), before.controller(0).raids[1].media.sector(0))
             << "the backup Mirror's data stays on its disks";
     }},
    {"CreateTakingAlongAnExistingSet", TwoSets, kConfigCreate, {Request(kLevelJbod, {0, 1}, 1000)},
     {Request(kLevelStripe, {0, 1}, kDiskUnits)},
     {{0, {0xF4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {16, {0xF4, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}},
      {32, {0x48, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}},
      {48, {0x48, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}},
      {320, {1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0, 0}}},
     [](const emu::Controller& c, const emu::DriveSet&) {
         // The Stripe came in the second list, so its members are numbered as set 1 after the new
         // JBOD, set 0. The Mirror on ports 2 and 3 is not part of the request and must stay as it
         // was.
         EXPECT_EQ(c.raids[0].level, kLevelJbod) << "the Stripe's slot now holds the JBOD";
         EXPECT_EQ(c.raids[1].level, kLevelMirror);
     }},
};

class ConfigBlocks : public Configure, public ::testing::WithParamInterface<BlockCase> {};

// Sends one request and compares the whole block, then the id left for the next enumeration, then
// the controller's state.
TEST_P(ConfigBlocks, ByteForByteAndCarriedOut) {
    const BlockCase& c = GetParam();
    const emu::DriveSet before = c.scenario();
    start(before);
    const RAID_SETUP* list2 = c.list2.empty() ? nullptr : c.list2.data();
    ASSERT_TRUE(WriteRaidConfig(0, static_cast<int32_t>(c.list1.size()), c.list1.data(),
                                static_cast<int32_t>(c.list2.size()), list2, c.mode));

    // Starting from zeros means that a stray non-zero byte anywhere in the block fails the test,
    // not just a wrong byte in a listed place.
    Bytes expected(480, 0);
    for (const Placed& p : c.block) std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + p.offset);
    EXPECT_EQ(lastBlock(), expected);
    // The request leaves the controller's id, 10 for the first one found, to be given out again by
    // the next enumeration.
    EXPECT_EQ(Library().reuseFlag, 1);
    EXPECT_EQ(Library().reuseId, 10);
    c.outcome(controller(), before);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ConfigBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return info.param.name; });

// --- Names ----------------------------------------------------------------------------------

TEST_F(Configure, NamesGoFirstInListOrderAndOnlyWhenGiven) {
    start(FourDisks());
    RAID_SETUP first = Request(kLevelMirror, {0, 1}, 1000);
    SetName(first, "First");
    const RAID_SETUP unnamed = Request(kLevelStripe, {2, 3}, 1000);
    // A second set on the disks of the first: it starts at unit 1000, behind the first set's 1000
    // units, and uses 500 more of the 2000 on each disk.
    RAID_SETUP third = Request(kLevelJbod, {0, 1}, 500);
    for (int j = 0; j < 2; ++j) {
        // Membership slot 1 marks the set as the second one on the disk; the first set uses slot 0
        // on the same ports.
        third.membershipSlots[j] = 1;
        third.offsets[j] = 1000;
    }
    SetName(third, "Third");
    const RAID_SETUP list[] = {first, unnamed, third};
    ASSERT_TRUE(WriteRaidConfig(0, 3, list, 0, nullptr, kConfigCreate));

    // The names must precede the block. The unnamed set in the middle sends no name frame, so two
    // name frames stand for three sets.
    ASSERT_EQ(recorder.commands(), (std::vector<wire::Command>{wire::kCmdSetRaidName, wire::kCmdSetRaidName,
                                                                wire::kCmdWriteConfig}));
    // A name frame points at its set by the port and membership slot of member 0, since the set
    // does not exist yet and has no slot number to go by.
    const Sector& thirdName = recorder.frames[1];
    EXPECT_EQ(thirdName[12], 0) << "member 0's port";
    EXPECT_EQ(thirdName[13], 1) << "member 0's membership slot";
    EXPECT_EQ(std::memcmp(thirdName.data() + 16, third.name, 32), 0);

    const emu::Controller& c = controller();
    EXPECT_EQ(c.raids[0].name, "First");
    EXPECT_EQ(c.raids[1].name, "Stripe Set");
    EXPECT_EQ(c.raids[2].name, "Third") << "the name waited for the set on port 0, membership slot 1";
    // The first and third sets share both disks, so their serials must still differ.
    EXPECT_NE(c.raids[0].serial, c.raids[2].serial);
    EXPECT_NE(c.raids[1].serial, c.raids[2].serial);
}

TEST_F(Configure, ARefusedNameSendsNoBlockAndStillHandsTheIdOn) {
    start(FourDisks());
    RAID_SETUP refused = Request(kLevelMirror, {0, 1}, 1000);
    // The emulated controller refuses a name with this control character. The hex escape ends
    // before "N", which is not a hex digit.
    SetName(refused, "Bad\x01Name");
    RAID_SETUP later = Request(kLevelMirror, {2, 3}, 1000);
    SetName(later, "Later");
    const RAID_SETUP list[] = {refused, later};
    EXPECT_FALSE(WriteRaidConfig(0, 2, list, 0, nullptr, kConfigCreate));
    // The first refusal ends the request: neither the name "Later" nor the configuration block
    // goes out.
    EXPECT_EQ(recorder.commands(), std::vector<wire::Command>{wire::kCmdSetRaidName});
    // Unlike a request turned down before anything is sent, this one did reach the controller, so
    // the id is still handed on.
    EXPECT_EQ(Library().reuseFlag, 1);
    EXPECT_EQ(Library().reuseId, 10);
    for (const emu::RaidSet& s : controller().raids) EXPECT_FALSE(s.used());
}

// --- Requests the block cannot hold --------------------------------------------------------

struct OversizedCase {
    const char* name;
    int32_t count1;
    int32_t count2;
    uint8_t members;
};

class Oversized : public Configure, public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(Oversized, RefusedWithNothingSent) {
    const OversizedCase& c = GetParam();
    start(FourDisks());
    RAID_SETUP r = Request(kLevelJbod, {0, 1}, 100);
    // Changed after Request() has filled the arrays, so the count alone is out of range.
    r.memberCount = c.members;
    // Eight entries, so the largest count used here, 6, still refers to real elements.
    const std::vector<RAID_SETUP> list(8, r);
    // The enumeration in start() opened drives; resetting makes the zero below speak for the
    // refused call alone.
    backend.resetCounters();
    EXPECT_FALSE(WriteRaidConfig(0, c.count1, list.data(), c.count2, list.data(), kConfigCreate));
    EXPECT_EQ(backend.totalCounters().opens, 0);
    EXPECT_EQ(Library().reuseFlag, 0);
}

// Six sets of 2 make 12 members, so that case fails on the number of sets alone. Four sets plus
// three, with 3 members each, make 21, one more than fits, although neither list is too long.
INSTANTIATE_TEST_SUITE_P(Requests, Oversized,
                         ::testing::Values(OversizedCase{"SixSetsInTheFirstList", 6, 0, 2},
                                           OversizedCase{"SixMembers", 1, 0, 6},
                                           OversizedCase{"TwentyOneMembers", 4, 3, 3},
                                           OversizedCase{"NegativeCount", -1, 0, 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Configure, TwentyMembersFitAndTheSecondListCountsOnlyWhenCreating) {
    start(FourDisks());
    // Four members in each of five sets make exactly 20, the most the block can hold.
    RAID_SETUP r = Request(kLevelJbod, {0, 1, 2, 3}, 100);
    const std::vector<RAID_SETUP> list(5, r);
    EXPECT_TRUE(WriteRaidConfig(0, 5, list.data(), 0, nullptr, kConfigDelete));
    EXPECT_TRUE(WriteRaidConfig(0, 1, list.data(), 5, list.data(), kConfigDelete)) << "no second list when deleting";
    // Now the second list counts: 4 members plus 20 make 24, so the same arguments that passed for
    // a delete are refused.
    EXPECT_FALSE(WriteRaidConfig(0, 1, list.data(), 5, list.data(), kConfigCreate));
    // Controller index 4 lies past the last of the four slots, 0 to 3.
    EXPECT_FALSE(WriteRaidConfig(4, 1, list.data(), 0, nullptr, kConfigCreate));
}

// --- Capacity ----------------------------------------------------------------------------------

struct CapacityCase {
    uint8_t level;
    std::vector<int32_t> sizes;
    int32_t capacity;
};

class Capacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, FollowsTheLevel) {
    const CapacityCase& c = GetParam();
    RAID_SETUP r{};
    r.level = c.level;
    r.memberCount = static_cast<uint8_t>(c.sizes.size());
    // The sizes array of RAID_SETUP must hold the longest list in the table, which has five
    // entries.
    std::copy(c.sizes.begin(), c.sizes.end(), r.sizes);
    EXPECT_EQ(GetRaidCapacity(&r), c.capacity);
}

// JBOD adds up: 999 + 799 + 1 = 1799. Mirror takes the smallest member. RAID 3 and 5 give up one
// member, so three of 100 give 200, and two are too few. RAID 10 needs four and leaves an odd one
// out: five of 100 make two pairs, 200. The last case would overflow a signed 32-bit sum and is
// held at its maximum.
INSTANTIATE_TEST_SUITE_P(
    Levels, Capacity,
    ::testing::Values(CapacityCase{kLevelStripe, {1000, 1000}, 2000}, CapacityCase{kLevelStripe, {1000}, 0},
                      CapacityCase{kLevelStripe, {}, 0}, CapacityCase{kLevelMirror, {800, 900}, 800},
                      CapacityCase{kLevelClone, {700, 700}, 700}, CapacityCase{kLevelJbod, {999, 799, 1}, 1799},
                      CapacityCase{kLevelRaid3, {100, 100}, 0}, CapacityCase{kLevelRaid3, {100, 100, 100}, 200},
                      CapacityCase{kLevelRaid5, {100, 100}, 0}, CapacityCase{kLevelRaid5, {100, 100, 100}, 200},
                      CapacityCase{kLevelRaid10, {100, 100, 100}, 0},
                      CapacityCase{kLevelRaid10, {100, 100, 100, 100, 100}, 200}, CapacityCase{7, {100, 100}, 0},
                      CapacityCase{kLevelStripe, {0x7FFFFFFF, 0x7FFFFFFF}, 0x7FFFFFFF}));

TEST(RaidCapacity, MoreMembersThanASetCanHaveGiveNothing) {
    RAID_SETUP r{};
    r.level = kLevelJbod;
    // The count is a plain byte in the request and may exceed what the arrays hold; such a
    // request, like a null pointer, gives 0.
    r.memberCount = 200;
    EXPECT_EQ(GetRaidCapacity(&r), 0);
    EXPECT_EQ(GetRaidCapacity(nullptr), 0);
}

// --- Setup password and name texts ------------------------------------------------------------

emu::DriveSet MirrorSet() {
    emu::DriveSet set = FourDisks();
    set.createRaid(0, emu::RaidSpec::onPorts(kLevelMirror, {0, 1}));
    return set;
}

TEST_F(Configure, ASetupPasswordIsStoredAndReadBack) {
    start(MirrorSet());
    // The field is eight bytes long and is compared in full, including the zeros after the text.
    const char password[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};
    ASSERT_TRUE(SetSetupPassword(0, 0, password));

    ASSERT_EQ(recorder.frames.size(), 1u);
    // Covers frame bytes 12 to 87: the set's slot, a byte that says what is being set, and then
    // the texts. Offset 68 puts the password at frame byte 80.
    Bytes expected(76, 0);
    std::copy(password, password + 8, expected.begin() + 68);
    // Frame byte 13 is 2 for a password and 1 for names. With the texts left at zero, this is what
    // keeps the names from being touched.
    expected[1] = 2;
    const Sector& f = recorder.frames[0];
    EXPECT_EQ(Bytes(f.begin() + 12, f.begin() + 88), expected);

    // Reads the password back through the library's own query instead of looking into the
    // emulator.
    RAID_PORT raid{};
    ASSERT_TRUE(GetRaidInfo(0, 0, &raid));
    EXPECT_EQ(std::memcmp(raid.password, password, 8), 0);
}

TEST_F(Configure, PasswordsAndNamesGoOnlyToASet) {
    start(MirrorSet());
    const char password[8] = {'x'};
    // The library cannot refuse this one by its arguments, so the frame is sent and the controller
    // turns it down. The three calls after it fail before a frame is written.
    EXPECT_FALSE(SetSetupPassword(0, 1, password)) << "an empty slot";
    EXPECT_FALSE(SetSetupPassword(0, 5, password));
    EXPECT_FALSE(SetSetupPassword(4, 0, password));
    EXPECT_FALSE(SetSetupPassword(0, 0, nullptr));
    EXPECT_EQ(recorder.frames.size(), 1u) << "only the empty slot was asked";
}

TEST_F(Configure, NameTextsComeFromTheSourceRecord) {
    start(MirrorSet());
    uint8_t source[72];
    // A filler that would show up in the frame if the texts were taken from the wrong place. The
    // first eight bytes keep it and must not be sent.
    std::memset(source, 0xEE, sizeof source);
    char first[40] = {};
    std::memcpy(first, "Renamed", 7);
    SwapBytePairs(first, first);
    std::memcpy(source + 8, first, 40);
    // The second text is 24 bytes long and padded with blanks, which the controller drops when it
    // stores "Nt".
    std::memset(source + 48, ' ', 24);
    std::memcpy(source + 48, "tN", 2);  // "Nt" in ATA order
    ASSERT_TRUE(SetRaidNames(0, 0, source));

    const Sector& f = recorder.frames.at(0);
    EXPECT_EQ(f[12], 0);
    EXPECT_EQ(f[13], 1);
    // The name goes out in the order it had in the source record; the library must not swap the
    // pairs again.
    EXPECT_EQ(Bytes(f.begin() + 16, f.begin() + 56), Bytes(first, first + 40));
    EXPECT_EQ(Bytes(f.begin() + 56, f.begin() + 80), Bytes(source + 48, source + 72));
    // This is where a password would go. It stays zero because byte 13 announces names.
    EXPECT_EQ(Bytes(f.begin() + 80, f.begin() + 88), Bytes(8, 0));
    EXPECT_EQ(controller().raids[0].name, "Renamed");
    EXPECT_EQ(controller().raids[0].secondText, "Nt");
}

// The arguments are arbitrary: the result is 1 whatever is passed here, and no drives are
// installed.
TEST(Reserved, DoNothingAndSucceed) {
    const uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(Reserved1(0, bytes), 1);
    EXPECT_EQ(Reserved2(3, 7), 1);
    EXPECT_EQ(Reserved3(9, 0), 1);
}

}  // namespace
}  // namespace corvan
