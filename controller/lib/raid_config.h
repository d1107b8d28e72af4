// RAID configuration and setup passwords: creating and deleting RAID sets
// with one configuration block, naming the sets to create, the capacity of
// a planned set, and the setup password of a set.
#pragma once

#include <cstdint>

#include "corvan_records.h"

namespace corvan {

// Modes of WriteRaidConfig.
enum : int32_t { kConfigCreate = 1, kConfigDelete = 2 };

// The configuration block holds this much.
constexpr int kMaxConfigRequests = 5;   // requests of the first list (one RAID entry each)
constexpr int kMaxConfigMembers = 20;   // member entries over both lists

// Sends the names of the sets to create and then one configuration block to
// controller `controller`. Mode kConfigCreate creates the sets of `list1`
// and takes along the members of the existing sets of `list2` (may be null);
// mode kConfigDelete deletes the sets of `list1`. False, with nothing sent,
// when the requests do not fit the block; false when a name is refused (the
// block is then not sent). The next scan gives the controller its id again.
bool WriteRaidConfig(int controller, int32_t count1, const RAID_SETUP* list1, int32_t count2, const RAID_SETUP* list2,
                     int32_t mode);

// The capacity that the planned set will have, 32 MiB units; 0 when the
// request names fewer members than its level needs.
int32_t GetRaidCapacity(const RAID_SETUP* request);

// Stores the setup password (8 bytes, zero-filled) of the set in `raidSlot`.
bool SetSetupPassword(int controller, int raidSlot, const char password[8]);

// Stores the two name texts of the set in `raidSlot`: the first at bytes
// 8-47 of `source`, the second at bytes 48-71.
bool SetRaidNames(int controller, int raidSlot, const uint8_t source[72]);

// Kept for callers of the library's interface; they do nothing.
int32_t Reserved1(int controller, const uint8_t bytes[2]);
int32_t Reserved2(int controller, uint8_t value);
int32_t Reserved3(int controller, uint8_t value);

}  // namespace corvan
