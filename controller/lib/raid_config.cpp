// RAID configuration requests, set names and setup passwords.
#include "raid_config.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "controller_access.h"
#include "library_state.h"
#include "transport.h"

namespace corvan {

using namespace wire;

namespace {

// Where SetRaidNames finds the two texts in its source record.
constexpr size_t kSourceFirstText = 8;
constexpr size_t kSourceSecondText = 48;

// Passwords are copied at this full width into both the RAID entry and the property block, without
// looking for a terminator.
constexpr size_t kPasswordSize = 8;

bool keepsData(const RAID_SETUP& request) { return request.keepData != 0; }

// The configuration block, filled member entry by member entry.
class ConfigBlock {
public:
    // One member entry per member of `request`, numbered `raidNumber`.
    void addMembers(const RAID_SETUP& request, int raidNumber, uint8_t operation) {
        // entries_ runs on across calls, so the members of all requests lie one after another
        // without gaps. Nothing here checks for the end of the block; fitsBlock must have accepted
        // the requests first.
        for (int j = 0; j < request.memberCount; ++j) {
            uint8_t* e = block_.data() + kConfigMemberEntrySize * entries_++;
            e[0] = operation;
            // For a set to create, this number equals the index of its RAID entry and ties the two
            // together.
            e[1] = static_cast<uint8_t>(raidNumber);
            e[2] = static_cast<uint8_t>(j);
            e[4] = request.ports[j];
            e[5] = request.membershipSlots[j];
            // Set only for kOpCreateKeepData; the operations that delete or take along with data
            // kept leave it 0.
            putU16(e + 6, operation == kOpCreateKeepData ? 1 : 0);
            putU32(e + 8, static_cast<uint32_t>(request.offsets[j]));
            putU32(e + 12, static_cast<uint32_t>(request.sizes[j]));
        }
    }

    // RAID entry i of a set to create.
    void addRaidEntry(int i, const RAID_SETUP& request) {
        // Placed by i, not appended like the member entries, so i must match the raidNumber given
        // to addMembers and stay below kMaxConfigRequests.
        uint8_t* e = block_.data() + kConfigRaidEntries + kConfigRaidEntrySize * i;
        const bool keep = keepsData(request);
        e[0] = 1;
        e[1] = request.level == kLevelRaid10 ? uint8_t{kLevelMirror} : request.level;  // the controller builds RAID 10 as a four-disk Mirror
        e[2] = request.memberCount;
        e[3] = keep ? 1 : 0;
        // The set is identified by the port and membership slot of its first member, the same pair
        // that fillBlock passes to SetRaidName.
        e[4] = request.ports[0];
        e[5] = request.membershipSlots[0];
        putU16(e + 6, keep ? kConfigKeptDataMark : 0);
        putU16(e + 10, keep ? request.remainingSectors : 0);
        putU32(e + 12, static_cast<uint32_t>(request.capacity));
        std::memcpy(e + 24, request.password, kPasswordSize);
    }

    const uint8_t* data() const { return block_.data(); }

private:
    // Starts as zeros, so unused entries and the bytes that the add methods skip are sent as 0.
    std::array<uint8_t, kConfigBlockSize> block_{};
    int entries_ = 0;
};

// Whether the requests fit the block: at most five in the first list, at
// most five members each and twenty member entries in all.
bool fitsBlock(int32_t count1, const RAID_SETUP* list1, int32_t count2, const RAID_SETUP* list2) {
    if (count1 < 0 || count2 < 0 || count1 > kMaxConfigRequests) return false;
    // A null list is accepted only with count 0; this has to be settled before the requests are
    // read below.
    if ((count1 > 0 && !list1) || (count2 > 0 && !list2)) return false;
    int members = 0;
    auto fits = [&](const RAID_SETUP& request) {
        // Sums up members as a side effect while each request is checked against the limit per
        // set.
        members += request.memberCount;
        return request.memberCount <= kPortCount;
    };
    // The order matters: `members` holds the full total only after both lists have been walked.
    // Four requests of five members make 20 and fit; five of them make 25 and are refused.
    return std::all_of(list1, list1 + count1, fits) && std::all_of(list2, list2 + count2, fits) &&
           members <= kMaxConfigMembers;
}

// A scan clears the ids on the controllers and hands out new ones; idToGive in scan.cpp uses
// reuseId for the first id it gives and then drops the flag, so the value serves once.
void rememberIdForNextScan(int controller) {
    LibraryState& lib = Library();
    lib.reuseId = lib.currentInfo[controller].controllerId;
    lib.reuseFlag = 1;
}

// Fills the block for `mode`, naming each set to create on the way. False
// when a name is refused.
bool fillBlock(ConfigBlock& block, OpenDrive* drive, uint32_t sector, int32_t count1, const RAID_SETUP* list1,
               int32_t count2, const RAID_SETUP* list2, int32_t mode) {
    // A deletion needs member entries only, with no RAID entry and no name.
    if (mode == kConfigDelete) {
        for (int i = 0; i < count1; ++i) block.addMembers(list1[i], i, keepsData(list1[i]) ? kOpDeleteKeepData : kOpDelete);
        return true;
    }
    if (mode != kConfigCreate) return true;
    // Names go to the controller while the block is still being filled, so when one is refused,
    // the sets before it have already been named.
    for (int i = 0; i < count1; ++i) {
        const RAID_SETUP& request = list1[i];
        block.addMembers(request, i, keepsData(request) ? kOpCreateKeepData : kOpCreate);
        block.addRaidEntry(i, request);
        if (request.name[0] != 0 &&
            !SetRaidName(drive, sector, request.ports[0], request.membershipSlots[0], request.name))
            return false;
    }
    // Numbering continues after the sets to create: with count1 = 2 the first set taken along is
    // number 2. These sets already exist and get no RAID entry.
    for (int i = 0; i < count2; ++i)
        block.addMembers(list2[i], count1 + i, keepsData(list2[i]) ? kOpTakeAlongKeepData : kOpTakeAlong);
    return true;
}

bool sendProperty(int controller, const std::array<uint8_t, kPropertyBlockSize>& block) {
    return WithController(controller, [&](OpenDrive* drive, uint32_t sector) { return SetProperty(drive, sector, block.data()); });
}

// The caller adds its payload at the offsets of the sub-command; all other bytes stay 0. raidSlot
// must be checked beforehand, since the cast to one byte would turn 256 into slot 0.
std::array<uint8_t, kPropertyBlockSize> propertyBlock(int raidSlot, uint8_t subCommand) {
    std::array<uint8_t, kPropertyBlockSize> block{};
    block[0] = static_cast<uint8_t>(raidSlot);
    block[1] = subCommand;
    return block;
}

bool validRaidSlot(int raidSlot) { return raidSlot >= 0 && raidSlot < kRaidSlotCount; }

}  // namespace

bool WriteRaidConfig(int controller, int32_t count1, const RAID_SETUP* list1, int32_t count2, const RAID_SETUP* list2,
                     int32_t mode) {
    // Done ahead of fitsBlock, so that a second list passed with another mode is neither counted
    // nor read.
    if (mode != kConfigCreate) count2 = 0;  // the second list goes only with a creation
    if (!fitsBlock(count1, list1, count2, list2)) return false;
    return WithController(controller, [&](OpenDrive* drive, uint32_t sector) {
        // Remembered before the names and the block go out, so the reuse flag stays set even if
        // one of those steps then fails.
        if (mode == kConfigCreate || mode == kConfigDelete) rememberIdForNextScan(controller);
        ConfigBlock block;
        if (!fillBlock(block, drive, sector, count1, list1, count2, list2, mode)) return false;
        return WriteConfigBlock(drive, sector, block.data(), 0);
    });
}

// Except for JBOD, only sizes[0] is used and stands for every member's share; the other sizes are
// not compared with it. The sums are 64-bit, so they cannot wrap before the final clamp.
int32_t GetRaidCapacity(const RAID_SETUP* request) {
    if (!request) return 0;
    const int n = request->memberCount;
    if (n < 2 || n > kPortCount) return 0;  // more than five members is no request the block can carry
    const int64_t first = request->sizes[0];
    int64_t capacity = 0;
    switch (request->level) {
    case kLevelStripe: capacity = first * n; break;
    case kLevelMirror:
    case kLevelClone: capacity = first; break;
    case kLevelJbod:
        for (int j = 0; j < n; ++j) capacity += request->sizes[j];
        break;
    case kLevelRaid3:
    // One member's share goes to parity: four members of 1000 give 3000, and two members give 0.
    case kLevelRaid5: capacity = n < 3 ? 0 : first * (n - 1); break;
    // Half of the members hold copies. The division drops a remainder, so five members of 1000
    // give 2000, the same as four.
    case kLevelRaid10: capacity = n < 4 ? 0 : first * (n / 2); break;
    default: break;
    }
    // Limits the result to what the return type holds: five striped members of 500000000 make
    // 2500000000 and come back as 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(capacity, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Reads exactly eight bytes and does not stop at a zero, so a shorter password must be padded by
// the caller.
bool SetSetupPassword(int controller, int raidSlot, const char password[8]) {
    if (!password || !validRaidSlot(raidSlot)) return false;
    auto block = propertyBlock(raidSlot, kPropertySetupPassword);
    std::memcpy(block.data() + kPropertyPassword, password, kPasswordSize);
    return sendProperty(controller, block);
}

bool SetRaidNames(int controller, int raidSlot, const uint8_t source[72]) {
    if (!source || !validRaidSlot(raidSlot)) return false;
    auto block = propertyBlock(raidSlot, kPropertyNames);
    // The texts are copied at fixed sizes, so whatever follows a terminator inside either field is
    // sent along.
    std::memcpy(block.data() + kPropertyFirstText, source + kSourceFirstText, kPropertyFirstTextSize);
    std::memcpy(block.data() + kPropertySecondText, source + kSourceSecondText, kPropertySecondTextSize);
    return sendProperty(controller, block);
}

// These three return 1 without looking at their arguments or reaching a controller.
int32_t Reserved1(int, const uint8_t*) { return 1; }
int32_t Reserved2(int, uint8_t) { return 1; }
int32_t Reserved3(int, uint8_t) { return 1; }

}  // namespace corvan
