// Small helpers that put disks and RAID sets into a controller snapshot.
#pragma once

#include <cstring>
#include <initializer_list>

#include "corvan_records.h"

namespace build {

inline corvan::DISK_PORT& disk(corvan::CONTROLLER_INFO& info, int port, uint32_t capacity, uint8_t backup = 1,
                               uint16_t remaining = 0) {
    corvan::DISK_PORT& disk = info.ports[port];
    disk.state = corvan::kPortSingleDisk;
    disk.capacity = capacity;
    disk.backupSupport = backup;
    disk.remainingSectors = remaining;
    std::memcpy(disk.model, "ODMSLE", 6);
    return disk;
}

// A RAID set in `slot` over the disks on `ports` (which become its members
// through their first membership), each using `memberSize` units.
inline corvan::RAID_PORT& raid(corvan::CONTROLLER_INFO& info, int slot, uint8_t level, uint8_t state,
                               std::initializer_list<int> ports, uint32_t memberSize) {
    corvan::RAID_PORT& set = info.raids[slot];
    set.existence = corvan::kSlotRaidSet;
    set.level = level;
    set.state = state;
    set.rebuildSlot = corvan::kNoRebuild;
    set.memberCount = static_cast<uint8_t>(ports.size());
    int member = 0;
    for (int port : ports) {
        set.members[member].present = 1;
        set.members[member].port = static_cast<uint8_t>(port);
        set.members[member].size = memberSize;
        corvan::DISK_PORT& disk = info.ports[port];
        disk.state = corvan::kPortRaidMember;
        disk.firstFlag = 1;
        disk.firstRaidSlot = static_cast<uint8_t>(slot);
        disk.firstMemberIndex = static_cast<uint8_t>(member);
        ++member;
    }
    return set;
}

// A one-member entry: the controller's record of a single disk.
inline corvan::RAID_PORT& singleMember(corvan::CONTROLLER_INFO& info, int slot, int port) {
    corvan::RAID_PORT& entry = raid(info, slot, corvan::kLevelJbod, corvan::kRaidNormal, {port}, 100);
    entry.existence = corvan::kSlotSingleMember;
    return entry;
}

}  // namespace build
