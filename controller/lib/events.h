// Controller events: the controller's event flags, and the changes of disks
// and RAID sets found by comparing a new snapshot of a controller with the
// previous one.
#pragma once

#include <cstdint>

#include "corvan_records.h"

namespace corvan {

// Event types of a CONTROLLER_EVENT. "Back" and "gone" name a member disk of
// a RAID set; the rest of the name is the set's state afterwards.
enum : int32_t {
    kEventMemberBackNormal = 3,
    kEventRebuilt = 4,
    kEventMemberBackBroken = 5,
    kEventMemberGoneBroken = 6,
    kEventMemberGoneWhileRebuildingBroken = 7,
    kEventMemberBackDegrade = 8,
    kEventMemberGoneDegrade = 9,
    kEventMemberGoneWhileRebuildingDegrade = 10,
    kEventMemberBackRebuilding = 11,
    kEventMemberGoneRebuilding = 12,
    kEventRebuildProgress = 13,
    kEventDiskPlugged = 14,
    kEventDiskUnplugged = 15,
    kEventMembershipMoved = 17,   // the disk's membership now belongs to another set
    kEventJoinedSet = 18,
    kEventLeftSet = 19,
    kEventControllersChanged = 20,  // reported by the monitor, never by the diff
    kEventMemberBackBackup = 21,
};

// What PollControllerEvents found pending.
enum : int32_t { kPendingChanges = 0, kPendingProgressOnly = 1 };

// Whether the controller had pending events; they are cleared on the
// controller. `kind` (may be null) receives kPendingProgressOnly when only
// rebuild-progress flags were set, else kPendingChanges. A controller that
// does not answer is woken up again at its (possibly moved) command sector.
bool PollControllerEvents(int controller, int32_t* kind);

// Reads a new snapshot of the controller and compares it with the previous
// one, which it then replaces. Returns the number of events (0-10), written
// to `events` and `count`, with the previous snapshot in `previous` so that
// the caller can name what is gone; 0 (nothing written) when the controller
// is not in the previous snapshot table; -1, with a diagnostic line on the
// standard error stream, when the new snapshot cannot be read.
int32_t ControllerEvent(int controller, CONTROLLER_INFO* previous, CONTROLLER_EVENT events[kMaxEventsPerReport],
                        int32_t* count);

// The events between two snapshots of controller `controller`, at most ten,
// in the order the rules find them. Returns their number.
int32_t DiffSnapshots(int controller, const CONTROLLER_INFO& old, const CONTROLLER_INFO& now,
                      CONTROLLER_EVENT events[kMaxEventsPerReport]);

// How the two memberships of a disk changed between the old snapshot (on
// `oldPort`) and the new one (on `port`). Position 0 describes the first
// membership, 1 the second: `codes` kEventMembershipMoved, kEventLeftSet or
// 0, `raidSlots` the set's slot (new for 17, old for 19); `flags` has bit 0
// and bit 1 set for the memberships with a code. True when any changed.
bool CompareMembership(const CONTROLLER_INFO* now, int port, const CONTROLLER_INFO* old, int oldPort,
                       uint8_t raidSlots[2], uint8_t* flags, int32_t codes[2]);

// Which of the port's memberships are live: bit 0 the first, bit 1 the second.
void MembershipFlags(const CONTROLLER_INFO* snapshot, int port, uint8_t* flags);

}  // namespace corvan
