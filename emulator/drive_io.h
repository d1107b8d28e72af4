// The host's view of one drive number of a drive set: positioned reads and
// writes, and IDENTIFY. A presented drive passes frames to its controller's
// firmware; a plain disk stores whatever is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive_set.h"

namespace emu {

bool readDrive(DriveSet& set, int number, int64_t offset, uint8_t* buffer, size_t length);
bool writeDrive(DriveSet& set, int number, int64_t offset, const uint8_t* buffer, size_t length);

// The 512 bytes of IDENTIFY DEVICE data; false for an empty drive or an
// IDENTIFY fault.
bool identifyDrive(const DriveSet& set, int number, Sector& data);

}  // namespace emu
