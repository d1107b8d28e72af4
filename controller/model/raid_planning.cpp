// Planning of a new RAID set over a controller record: which disks take
// part, how much of each and where on it, and the resulting capacity.
#include "sync_locker.h"
#include <algorithm>
#include <cstring>
#include <vector>

#include "ostrel_raid_api.h"

using namespace corvan;

namespace {

// The member entries of a request, kept as one unit while planning.
struct PlannedMember {
    uint8_t port = 0;
    uint8_t membershipSlot = 0;
    int32_t offset = 0;
    int32_t size = 0;
};

// Fills only the first memberCount entries of the request, so both planners zero it beforehand to
// leave no stale values in the rest.
void writeMembers(const std::vector<PlannedMember>& members, RAID_SETUP* out) {
    out->memberCount = static_cast<uint8_t>(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        out->ports[i] = members[i].port;
        out->membershipSlots[i] = members[i].membershipSlot;
        out->offsets[i] = members[i].offset;
        out->sizes[i] = members[i].size;
    }
}

}  // namespace

// Plans over the first two disks that listDisks reports, whatever space their existing sets take;
// planRaidAny is the variant that works from free space. A false return leaves the request
// untouched.
bool COstrelRaidAPI::planRaid(const CONTROLLER_INFO& info, int32_t level, RAID_SETUP* out, uint8_t backupPossible) {
    if (level < kLevelStripe || level > kLevelJbod)
        return false;
    DISK_LIST disks;
    const int32_t n = std::min(listDisks(info, &disks), 2);
    uint32_t smallest = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t capacity = disks.ports[i].capacity;
        smallest = i == 0 ? capacity : std::min(smallest, capacity);
    }
    // Every size below keeps one unit back; a disk of fewer than two units
    // leaves nothing to plan.
    if (n > 0 && smallest < 2)
        return false;

    std::memset(out, 0, sizeof *out);
    std::vector<PlannedMember> members(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // With capacities 1000 and 800, a stripe gets 799 from each disk, a mirror with
        // backupPossible set gets the full 800 from each, and JBOD gets 999 and 799 because its
        // members need not match.
        uint32_t size = smallest - 1;
        if (level == kLevelMirror && backupPossible)
            size = smallest;
        else if (level == kLevelJbod)
            size = static_cast<uint32_t>(disks.ports[i].capacity) - 1;
        members[static_cast<size_t>(i)] = {disks.portNumbers[i], 0, 0, static_cast<int32_t>(size)};
    }
    writeMembers(members, out);
    out->level = static_cast<uint8_t>(level);
    // Comes last because the capacity is worked out from the request itself, which must already
    // hold its members and level.
    out->capacity = raidCapacity(*out);
    return true;
}

int32_t COstrelRaidAPI::listFreeDisks(const CONTROLLER_INFO& info, FREE_DISK_LIST* list) const {
    FREE_DISK_LIST found = {};
    // The clamp keeps the count within the list's port entries, so a caller can loop up to it
    // without a further check.
    const int32_t n = std::clamp(ListFreeDisks(&info, &found), 0, static_cast<int32_t>(kPortCount));
    if (list)
        *list = found;
    return n;
}

bool COstrelRaidAPI::planRaidAny(const CONTROLLER_INFO& info, int32_t level, RAID_SETUP* out) {
    if (level < kLevelStripe || level > kLevelRaid10)
        return false;
    FREE_DISK_LIST freeDisks;
    const int32_t m = listFreeDisks(info, &freeDisks);
    if (m < 2)
        return false;

    // A rejection above this line leaves the request as it was; one further down leaves it zeroed.
    std::memset(out, 0, sizeof *out);
    std::vector<PlannedMember> members;
    for (int32_t d = 0; d < m; ++d) {
        const uint8_t port = freeDisks.ports[d];
        uint8_t flags = 0;
        int32_t sizes[2] = {};
        int32_t offsets[2] = {};
        const uint32_t free = diskSpaceInRaids(info, port, &flags, sizes, offsets, nullptr, nullptr);
        // Flags of 3 mean that both membership slots of the disk are taken, so it cannot join
        // another set however much space is left.
        if (free <= 32 || flags == 3)
            continue;
        PlannedMember member{port, 0, 0, static_cast<int32_t>(free)};
        // With the first slot taken, the new member goes into slot 1 and starts where the first
        // membership's size ends; otherwise it stays in slot 0 at offset 0.
        if (flags & 1) {
            member.membershipSlot = 1;
            member.offset = sizes[0];
        } else if (flags & 2) {
            member.size = offsets[1];  // the room before the second membership
        }
        members.push_back(member);
    }
    if (members.size() < 2)
        return false;

    auto smallestOf = [&members] {
        return std::min_element(members.begin(), members.end(),
                                [](const PlannedMember& a, const PlannedMember& b) { return a.size < b.size; });
    };
    const bool needsPairs = level == kLevelMirror || level == kLevelRaid10;
    // Dropping the smallest disk costs the least space: free sizes 500, 400 and 300 for a mirror
    // become 500 and 400, then both are cut to 400 below.
    if (needsPairs && members.size() % 2 == 1)
        members.erase(smallestOf());
    if (level != kLevelJbod) {
        const int32_t smallest = smallestOf()->size;
        for (PlannedMember& member : members)
            member.size = smallest;
    }
    // Four or five usable disks still fail here for a mirror, since at most one disk is dropped
    // above.
    if (level == kLevelMirror && members.size() != 2)
        return false;
    if (level == kLevelRaid10 && (members.size() < 4 || members.size() % 2 != 0))
        return false;

    writeMembers(members, out);
    out->level = static_cast<uint8_t>(level);
    out->capacity = raidCapacity(*out);
    return true;
}

// Returns 0 and leaves the array unwritten when there is no record or the low three feature bits
// are clear. The lock is held throughout because the record pointer refers to the model's own
// data, which a scan can swap.
int32_t COstrelRaidAPI::supportedRaidLevels(int32_t controller, uint8_t levels[7]) const {
    RecordLocker locker(m_recordMutex);
    const CONTROLLER_RECORD* record = recordOf(controller);
    if (!record || (record->status.featureFlags & 0x07) == 0)
        return 0;
    for (uint8_t level = 0; level < 7; ++level)
        levels[level] = level;
    return 7;
}

// An empty or null slot list means every slot. A set without a password takes part in the
// comparison, so one protected and one unprotected set give false. On false neither output is
// written; with no sets at all the result is true with hasPassword 0.
bool COstrelRaidAPI::commonRaidPassword(const CONTROLLER_INFO& info, const int32_t raidSlotList[], int32_t n,
                                        uint8_t* hasPassword, char password[8]) const {
    const char* remembered = nullptr;
    bool anyPassword = false;
    const int32_t looked = (n <= 0 || !raidSlotList) ? kRaidSlotCount : n;
    for (int32_t i = 0; i < looked; ++i) {
        const int32_t slot = (n <= 0 || !raidSlotList) ? i : raidSlotList[i];
        if (slot < 0 || slot >= kRaidSlotCount || !IsRaidSet(info.raids[slot]))
            continue;
        const char* own = info.raids[slot].password;
        if (!remembered)
            remembered = own;
        else if (std::memcmp(remembered, own, 8) != 0)
            return false;
        anyPassword = anyPassword || own[0] != 0;
    }
    if (hasPassword)
        *hasPassword = anyPassword ? 1 : 0;
    // The buffer is written only when a password exists, so callers must test hasPassword before
    // reading it.
    if (anyPassword && password)
        std::memcpy(password, remembered, 8);
    return true;
}

// Passwords A, B, A, C in slot order give A and B and a result of 2; further ones are not
// reported. The first buffer is zeroed when none is found, but the second is written only when the
// result is 2.
int32_t COstrelRaidAPI::distinctRaidPasswords(const CONTROLLER_INFO& info, char first[8], char second[8]) const {
    // Holds pointers into the caller's record, not copies, which is enough because they are used
    // only within this call.
    std::vector<const char*> kept;
    for (int slot = 0; slot < kRaidSlotCount; ++slot) {
        const RAID_PORT& raid = info.raids[slot];
        if (!IsRaidSet(raid) || raid.password[0] == 0)
            continue;
        const bool known = std::any_of(kept.begin(), kept.end(),
                                       [&raid](const char* p) { return std::memcmp(p, raid.password, 8) == 0; });
        if (!known)
            kept.push_back(raid.password);
    }
    std::memset(first, 0, 8);
    if (!kept.empty())
        std::memcpy(first, kept[0], 8);
    if (kept.size() >= 2)
        std::memcpy(second, kept[1], 8);
    return static_cast<int32_t>(std::min<size_t>(kept.size(), 2));
}
