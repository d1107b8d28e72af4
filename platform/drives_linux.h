// The functions of the Linux drive backend that tests call directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drive_access.h"

namespace corvan::linux_drives {

// The whole-disk SCSI-class devices among block device names (sda, sdb, ...
// sdz, sdaa, ...), in drive order.
std::vector<std::string> OrderDiskNames(const std::vector<std::string>& names);

// The machine's drives 0-15 (when CORVAN_DRIVES names none, drive_list.h):
// /dev/sdX for the disks in /sys/block.
std::vector<std::string> MachineDrivePaths();

// HDIO_GET_IDENTITY hands back IDENTIFY words in host order with the serial,
// firmware and model texts turned into reading order; this gives the data as
// the drive sends it (little-endian words, texts in ATA order).
void IdentifyFromHdio(const uint8_t raw[512], uint8_t out[512]);

// Opens a device or plain file as a drive for reading and writing; null when
// it can't be opened so or is neither. `allowDirect` false skips O_DIRECT,
// as on a file system that refuses it.
std::unique_ptr<OpenDrive> OpenDriveFile(const std::string& path, bool allowDirect);

}  // namespace corvan::linux_drives
