// Event polling and the event diff between two snapshots of a controller.
#include "events.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "controller_access.h"
#include "drive_lock.h"
#include "library_state.h"
#include "queries.h"
#include "scan.h"
#include "transport.h"

namespace corvan {

using namespace wire;

namespace {

constexpr size_t kProgressFlagByte = 5;
constexpr uint8_t kProgressFlagBits = 0x1F;

// --- Polling ---------------------------------------------------------------------------

// CmdGetStatus at the recorded command sector; when the controller does not
// answer there, find the sector again and wake the controller up.
bool readStatusWakingUp(OpenDrive* drive, CONTROLLER_SLOT& slot, uint8_t status[kReplyPayloadSize]) {
    if (GetStatusBlock(drive, slot.commandSector, status)) return true;
    if (LibraryStopRequested()) return false;
    slot.commandSector = static_cast<uint32_t>(LocateCommandSector(drive));
    bool answered = false;
    const bool exchanged = GuardedExchange(
        drive, [&](uint32_t sector) { answered = GetStatusBlock(drive, sector, status); });
    return exchanged && answered;
}

// --- Reading snapshots ---------------------------------------------------------------------

bool hasDisk(const DISK_PORT& port) { return port.state == kPortSingleDisk || port.state == kPortRaidMember; }

bool sameDisk(const DISK_PORT& a, const DISK_PORT& b) {
    return std::memcmp(a.model, b.model, sizeof a.model) == 0 && std::memcmp(a.serial, b.serial, sizeof a.serial) == 0;
}

bool sameSet(const RAID_PORT& a, const RAID_PORT& b) {
    return std::memcmp(a.name, b.name, sizeof a.name) == 0 && std::memcmp(a.serial, b.serial, sizeof a.serial) == 0;
}

bool used(const RAID_PORT& raid) { return raid.existence != kSlotEmpty; }

// Whether one of the set's member entries (below its member count) is on `port`.
bool listsPort(const RAID_PORT& raid, int port) {
    const int count = std::min<int>(raid.memberCount, kPortCount);
    for (int m = 0; m < count; ++m)
        if (raid.members[m].port == port) return true;
    return false;
}

// The first used slot of `info` whose set has a member entry on `port`; -1 when none.
int slotListingPort(const CONTROLLER_INFO& info, int port) {
    for (int r = 0; r < kRaidSlotCount; ++r)
        if (used(info.raids[r]) && listsPort(info.raids[r], port)) return r;
    return -1;
}

// Where `set` (from slot `slot` of the other snapshot) stands in `info`: its
// own slot when that holds the same set, else the first used slot with its
// name and serial, else its own slot.
int findSameSet(const CONTROLLER_INFO& info, int slot, const RAID_PORT& set) {
    if (used(info.raids[slot]) && sameSet(info.raids[slot], set)) return slot;
    for (int r = 0; r < kRaidSlotCount; ++r)
        if (used(info.raids[r]) && sameSet(info.raids[r], set)) return r;
    return slot;
}

uint8_t liveFlags(const CONTROLLER_INFO& info, int port) {
    uint8_t flags = 0;
    for (int which = 0; which < 2; ++which)
        if (IsMembershipLive(info, port, which)) flags |= static_cast<uint8_t>(1u << which);
    return flags;
}

// --- The diff ------------------------------------------------------------------------------

class EventList {
public:
    EventList(int controller, CONTROLLER_EVENT* out) : controller_(static_cast<uint8_t>(controller)), out_(out) {}

    // Further events beyond the tenth are dropped.
    void add(int32_t type, int raidOrMembership, int port) {
        if (count_ >= kMaxEventsPerReport) return;
        out_[count_++] = CONTROLLER_EVENT{type, controller_, static_cast<uint8_t>(raidOrMembership),
                                          static_cast<uint8_t>(port)};
    }
    int32_t count() const { return count_; }

private:
    uint8_t controller_;
    CONTROLLER_EVENT* out_;
    int32_t count_ = 0;
};

// Whether the set that membership `which` of old port j was live in has no
// set of its name and serial in `now`.
bool setLeftIsGone(const CONTROLLER_INFO& old, int j, int which, const CONTROLLER_INFO& now) {
    uint8_t slot = 0;
    if (!IsMembershipLive(old, j, which, nullptr, &slot)) return false;
    return std::none_of(std::begin(now.raids), std::end(now.raids),
                        [&](const RAID_PORT& raid) { return used(raid) && sameSet(raid, old.raids[slot]); });
}

// The same disk, on port i now and on port j before: how its memberships changed.
void membershipEvents(EventList& events, const CONTROLLER_INFO& now, int i, const CONTROLLER_INFO& old, int j) {
    const uint8_t newState = now.ports[i].state;
    const uint8_t oldState = old.ports[j].state;
    if (newState == kPortRaidMember && oldState == kPortRaidMember) {
        uint8_t slots[2];
        uint8_t flags = 0;
        int32_t codes[2];
        CompareMembership(&now, i, &old, j, slots, &flags, codes);
        for (int which = 0; which < 2; ++which) {
            const int flag = 1 << which;
            // A new set took the membership of a set that is gone (a creation
            // over its disks): the disk has left that set as well.
            if (codes[which] == kEventMembershipMoved && setLeftIsGone(old, j, which, now))
                events.add(kEventLeftSet, flag, j);
            if (codes[which] == kEventMembershipMoved) events.add(kEventMembershipMoved, flag, i);
            if (codes[which] == kEventLeftSet) events.add(kEventLeftSet, flag, j);
        }
    } else if (newState == kPortRaidMember && oldState == kPortSingleDisk) {
        events.add(kEventJoinedSet, liveFlags(now, i), i);
    } else if (newState == kPortSingleDisk && oldState == kPortRaidMember) {
        events.add(kEventLeftSet, liveFlags(old, j), j);
    }
}

int32_t memberBackType(uint8_t setState) {
    switch (setState) {
    case kRaidNormal: return kEventMemberBackNormal;
    case kRaidRebuilding: return kEventMemberBackRebuilding;
    case kRaidDegrade: return kEventMemberBackDegrade;
    case kRaidBackup: return kEventMemberBackBackup;
    default: return kEventMemberBackBroken;
    }
}

// A disk the old snapshot did not have, on port i.
void newDiskEvent(EventList& events, const CONTROLLER_INFO& now, int i) {
    if (now.ports[i].state == kPortSingleDisk) {
        events.add(kEventDiskPlugged, 0, i);
        return;
    }
    const int r = slotListingPort(now, i);
    if (r < 0) return;
    const RAID_PORT& set = now.raids[r];
    if (set.memberCount == 1)
        events.add(kEventDiskPlugged, 0, i);
    else
        events.add(memberBackType(set.state), r, i);
}

// The type of a member gone from a set that was in `oldState` and now
// stands as `now`; 0 when no type fits (a rebuild that goes on in another
// way than the rules know).
int32_t memberGoneType(uint8_t oldState, const RAID_PORT& now) {
    if (oldState != kRaidRebuilding) return now.state == kRaidDegrade ? kEventMemberGoneDegrade : kEventMemberGoneBroken;
    if (now.state == kRaidDegrade) return kEventMemberGoneWhileRebuildingDegrade;
    if (now.state == kRaidBroken) return kEventMemberGoneWhileRebuildingBroken;
    if (now.state == kRaidRebuilding && now.rebuildSlot != kNoRebuild) return kEventMemberGoneRebuilding;
    return 0;
}

// A disk on old port j that the new snapshot no longer has.
void goneDiskEvent(EventList& events, const CONTROLLER_INFO& old, const CONTROLLER_INFO& now, int j) {
    if (old.ports[j].state == kPortSingleDisk) {
        events.add(kEventDiskUnplugged, 0, j);
        return;
    }
    const int r = slotListingPort(old, j);
    if (r < 0) return;
    const RAID_PORT& set = old.raids[r];
    if (set.memberCount == 1) {
        events.add(kEventDiskUnplugged, r, j);
        return;
    }
    const int n = findSameSet(now, r, set);
    if (const int32_t type = memberGoneType(set.state, now.raids[n])) events.add(type, r, j);
}

// Disks now present: unchanged, moved, or new. `seen` marks the old ports
// accounted for.
void presentDiskEvents(EventList& events, const CONTROLLER_INFO& old, const CONTROLLER_INFO& now,
                       std::array<bool, kPortCount>& seen) {
    for (int i = 0; i < kPortCount; ++i) {
        const DISK_PORT& disk = now.ports[i];
        if (!hasDisk(disk)) continue;
        if (hasDisk(old.ports[i]) && sameDisk(disk, old.ports[i])) {
            seen[i] = true;
            membershipEvents(events, now, i, old, i);
            continue;
        }
        if (!hasDisk(old.ports[i])) seen[i] = true;
        int from = -1;
        for (int j = 0; j < kPortCount && from < 0; ++j) {
            if (seen[j]) continue;
            if (!hasDisk(old.ports[j])) {
                seen[j] = true;
            } else if (sameDisk(disk, old.ports[j])) {
                seen[j] = true;
                from = j;
            }
        }
        if (from >= 0)
            membershipEvents(events, now, i, old, from);
        else
            newDiskEvent(events, now, i);
    }
}

// Sets that finished a rebuild or whose rebuild moved on.
void rebuildEvents(EventList& events, const CONTROLLER_INFO& old, const CONTROLLER_INFO& now) {
    for (int r = 0; r < kRaidSlotCount; ++r) {
        const RAID_PORT& set = now.raids[r];
        if (!used(set) || (set.state != kRaidNormal && set.state != kRaidRebuilding)) continue;
        const RAID_PORT& before = old.raids[findSameSet(old, r, set)];
        if (before.state != kRaidRebuilding) continue;
        if (set.state == kRaidNormal && sameSet(old.raids[r], set)) events.add(kEventRebuilt, r, 0);
        if (set.state == kRaidRebuilding && set.rebuildSlot != kNoRebuild && set.rebuildSlot == before.rebuildSlot)
            events.add(kEventRebuildProgress, r, 0);
    }
}

}  // namespace

// --- Interfaces ----------------------------------------------------------------------------

bool PollControllerEvents(int controller, int32_t* kind) {
    if (kind) *kind = kPendingChanges;
    if (!ValidControllerIndex(controller)) return false;
    CONTROLLER_SLOT& slot = Library().slots[controller];
    if (slot.commandSector == 0) return false;
    const DriveLock lock;  // the wake-up and the clear must not interleave with another manager
    if (!lock.held()) return false;
    std::unique_ptr<OpenDrive> drive = OpenControllerDrive(slot);
    if (!drive) return false;

    std::array<uint8_t, kReplyPayloadSize> status{};
    if (!readStatusWakingUp(drive.get(), slot, status.data())) return false;
    bool pending = HasChangeEvents(status.data());
    if (!pending && (status[kStatusEventFlags + kProgressFlagByte] & kProgressFlagBits)) {
        pending = true;
        if (kind) *kind = kPendingProgressOnly;
    }
    if (pending && (LibraryStopRequested() || !ClearEvents(drive.get(), slot.commandSector))) return false;
    return pending;
}

int32_t ControllerEvent(int controller, CONTROLLER_INFO* previous, CONTROLLER_EVENT events[kMaxEventsPerReport],
                        int32_t* count) {
    CONTROLLER_INFO now{};
    if (!GetControllerInfo(controller, &now)) {
        std::perror("ControllerEvent: GetControllerInfo failed!\n");
        return -1;
    }
    LibraryState& lib = Library();
    int k = 0;
    while (k < lib.controllerCount && lib.previousInfo[k].controllerId != now.controllerId) ++k;
    if (k >= lib.controllerCount) {
        if (count) *count = 0;
        return 0;
    }
    const CONTROLLER_INFO old = lib.previousInfo[k];
    lib.previousInfo[k] = now;

    CONTROLLER_EVENT found[kMaxEventsPerReport]{};
    const int32_t n = DiffSnapshots(controller, old, now, found);
    if (events) std::copy(found, found + n, events);
    if (count) *count = n;
    if (previous) *previous = old;
    return n;
}

int32_t DiffSnapshots(int controller, const CONTROLLER_INFO& old, const CONTROLLER_INFO& now,
                      CONTROLLER_EVENT events[kMaxEventsPerReport]) {
    EventList list(controller, events);
    std::array<bool, kPortCount> seen{};
    presentDiskEvents(list, old, now, seen);
    for (int j = 0; j < kPortCount; ++j)
        if (!seen[j] && hasDisk(old.ports[j])) goneDiskEvent(list, old, now, j);
    rebuildEvents(list, old, now);
    return list.count();
}

bool CompareMembership(const CONTROLLER_INFO* now, int port, const CONTROLLER_INFO* old, int oldPort,
                       uint8_t raidSlots[2], uint8_t* flags, int32_t codes[2]) {
    uint8_t slots[2] = {0, 0};
    int32_t found[2] = {0, 0};
    uint8_t changed = 0;
    const bool valid = now && old && port >= 0 && port < kPortCount && oldPort >= 0 && oldPort < kPortCount;
    for (int which = 0; valid && which < 2; ++which) {
        const DISK_PORT& before = old->ports[oldPort];
        const uint8_t oldSlot = which == 0 ? before.firstRaidSlot : before.secondRaidSlot;
        uint8_t slot = 0;
        if (IsMembershipLive(*now, port, which, nullptr, &slot)) {
            // The set in the old disk's membership slot, whatever its flag said.
            const bool sameAsBefore = oldSlot < kRaidSlotCount && sameSet(now->raids[slot], old->raids[oldSlot]);
            if (sameAsBefore) continue;
            found[which] = kEventMembershipMoved;
        } else if (IsMembershipLive(*old, oldPort, which, nullptr, &slot)) {
            found[which] = kEventLeftSet;
        } else {
            continue;
        }
        slots[which] = slot;
        changed |= static_cast<uint8_t>(1u << which);
    }
    if (raidSlots) std::copy(slots, slots + 2, raidSlots);
    if (codes) std::copy(found, found + 2, codes);
    if (flags) *flags = changed;
    return changed != 0;
}

void MembershipFlags(const CONTROLLER_INFO* snapshot, int port, uint8_t* flags) {
    if (!flags) return;
    *flags = snapshot ? liveFlags(*snapshot, port) : 0;
}

}  // namespace corvan
