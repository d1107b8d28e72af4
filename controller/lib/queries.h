// Queries of one controller (ports, RAID slots, status, SMART data) and the
// small facts computed from a snapshot (disks, RAID sets, free capacity,
// rebuild progress).
//
// A controller is named by its index 0-3 in the scan's tables; ports and RAID
// slots are 0-4. Any other index gives false (or -1, or 0) without touching a
// drive.
#pragma once

#include <cstdint>

#include "corvan_records.h"

namespace corvan {

#pragma pack(push, 1)

// The disks that can go into a new RAID set; entry k for the k-th listed disk.
struct FREE_DISK_LIST {
    uint8_t ports[kPortCount];
    uint8_t membershipFlags[kPortCount];
    uint32_t freeCapacity[kPortCount];  // 32 MiB units
};
static_assert(sizeof(FREE_DISK_LIST) == 30);

// A summary of the controller's hardware from its status block.
struct CONTROLLER_SUMMARY {
    uint8_t present;
    uint8_t bits;
    uint8_t value;
    uint8_t constant;  // always 14
    uint8_t reserved[4];
    uint32_t firstProduct;
    uint32_t secondProduct;
    uint32_t thirdProduct;
    uint32_t quotient;
};
static_assert(sizeof(CONTROLLER_SUMMARY) == 24);

#pragma pack(pop)

// Membership flag bits: the disk's first and second membership.
enum : uint8_t { kFirstMembership = 1, kSecondMembership = 2 };

// --- Reading a controller ----------------------------------------------------

bool GetControllerInfo(int controller, CONTROLLER_INFO* out);
bool GetPortInfo(int controller, int port, DISK_PORT* out);
bool GetRaidInfo(int controller, int raidSlot, RAID_PORT* out);
bool GetControllerStatus(int controller, CONTROLLER_STATUS* out);
bool GetSmartData(int controller, int port, SMART_DATA* out);
bool GetControllerSummary(int controller, CONTROLLER_SUMMARY* out);

// The summary of a status block (CmdGetStatus payload).
void ControllerSummaryFromBlock(const uint8_t status[500], CONTROLLER_SUMMARY* out);

// Rebuilt share of the set in percent; -1 when it can't be computed.
int32_t GetRebuildPercent(int controller, int raidSlot);

// --- Facts of a snapshot -----------------------------------------------------

// Ports with a disk (single or RAID member), listed in port order.
int32_t CountDisks(const CONTROLLER_INFO* info, uint8_t ports[5]);
// RAID slots that hold a RAID set (not a one-member entry), in slot order.
int32_t CountRaids(const CONTROLLER_INFO* info, uint8_t raidSlots[5]);

// Whether a slot holds a RAID set: existence 1 and more than one member.
bool IsRaidSet(const RAID_PORT& raid);

// Whether the first (`which` 0) or second (1) membership of the disk on
// `port` is live; on success `member` (if given) receives its member entry,
// `raidSlot` and `memberIndex` where it was found. Indexes the controller
// sent out of range make the membership not live.
bool IsMembershipLive(const CONTROLLER_INFO& info, int port, int which, RAID_MEMBER* member = nullptr,
                      uint8_t* raidSlot = nullptr, uint8_t* memberIndex = nullptr);

// Capacity of a disk not used by its live memberships, 32 MiB units. Each
// output may be null; position 0 describes the first membership, 1 the second.
uint32_t FreeCapacity(const CONTROLLER_INFO* info, int port, uint8_t* flags, uint32_t sizes[2],
                      uint32_t offsets[2], uint8_t raidSlots[2], uint8_t memberIndexes[2]);

int32_t ListFreeDisks(const CONTROLLER_INFO* info, FREE_DISK_LIST* list);

// Whether a disk that already belongs to one RAID set may join a second one.
bool AllowDualMembership();

// Swaps each of the 20 byte pairs of a 40-byte text (ATA order <-> reading
// order). `in` and `out` may be the same buffer.
void SwapBytePairs(const char in[40], char out[40]);

}  // namespace corvan
