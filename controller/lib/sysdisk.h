// The system-disk check: the first two sectors of every drive that a
// controller presents, matched to the controller's ports, and the MBR disk
// signature and GPT disk GUID of the disk the running system is on. The
// model compares them so that a configuration never destroys the system's
// own disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvan_records.h"

namespace corvan {

constexpr size_t kGuidSize = 16;

// LBA 0 (first image, flag bit 0) and, when it reads, LBA 1 (second image,
// flag bit 1, where a GPT disk keeps its header) of each drive that
// controller 0-3 presents: one entry per present member port for a RAID set,
// one for a single disk or one-member entry. Returns the number of entries,
// at most five; 0 for a controller not recorded.
int32_t GetDiskMbrs(int controller, DISK_MBR_ENTRY out[kPortCount]);

// Bytes 440-443 of LBA 0 of the system's disk, as the drive backend finds
// that disk. False when it is not known, can't be read, or the signature is
// all zero (a disk without one, such as most GPT disks).
bool GetSystemDiskSignature(uint8_t out[4]);

// The disk GUID (bytes 56-71) of the GPT header in `lba1`, a disk's LBA 1.
// False when the sector holds no "EFI PART" header or the GUID is all zero,
// which proves nothing.
bool GptDiskGuid(const uint8_t lba1[512], uint8_t out[kGuidSize]);

// The GPT disk GUID of the system's disk, as the drive backend finds that
// disk. False when it is not known, can't be read or is no GPT disk.
bool GetSystemDiskGuid(uint8_t out[kGuidSize]);

}  // namespace corvan
