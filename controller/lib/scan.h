// Drive scan and controller identification: finds the controllers among the
// physical drives 0-15, gives each an id, records the drive and command
// sector through which it is reached, and notices when the drives or the
// controllers have changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvan_records.h"
#include "drive_access.h"

namespace corvan {

constexpr size_t kDriveIdentitySize = 60;  // model (40, reading order) then serial (20, ATA order)

// The full scan. `out` (may be null) receives the current snapshots of all
// four entries, entries without a controller all zero. Returns the count.
int32_t EnumerateControllers(CONTROLLER_INFO out[kMaxControllers]);

// Whether a new enumeration is needed. Called once per monitor cycle.
bool DetectHardwareChange();

// Model and serial of an open drive by ATA IDENTIFY.
bool IdentifyDrive(OpenDrive* drive, uint8_t out[kDriveIdentitySize]);

// One SMART_RCV_DRIVE_DATA request: `in` gets the command register and the
// drive number; `out` receives `outSize` bytes (the 16-byte header, then the
// data) and `bytesReturned` (may be null) how many arrived.
bool SmartIdentifyIoctl(OpenDrive* drive, SMART_IN_PARAMS* in, uint8_t command, uint8_t driveNumber, uint8_t* out,
                        size_t outSize, uint32_t* bytesReturned);

// Whether the event flags of a status block (CmdGetStatus payload) mark a
// change of disks or RAID sets.
bool HasChangeEvents(const uint8_t status[500]);

}  // namespace corvan
