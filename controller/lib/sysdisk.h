// The system-disk check: the first sector of every drive that a controller
// presents, matched to the controller's ports, and the disk signature of the
// disk the running system is on. The model compares the two so that a
// configuration never destroys the system's own disk.
#pragma once

#include <cstdint>

#include "corvan_records.h"

namespace corvan {

// LBA 0 of each drive that controller 0-3 presents: one entry per present
// member port for a RAID set, one for a single disk or one-member entry.
// Returns the number of entries, at most five; 0 for a controller not recorded.
int32_t GetDiskMbrs(int controller, DISK_MBR_ENTRY out[kPortCount]);

// Bytes 440-443 of LBA 0 of the system's disk, as the drive backend finds
// that disk. False when it is not known, can't be read, or the signature is
// all zero (a disk without one, such as most GPT disks).
bool GetSystemDiskSignature(uint8_t out[4]);

}  // namespace corvan
