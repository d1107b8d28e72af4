// The functions of the Windows drive backend that tests call directly.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive_access.h"

namespace corvan::windows_drives {

// "\\.\PhysicalDrive<number>".
std::string PhysicalDrivePath(int number);

// The machine's drives 0-15 (when CORVAN_DRIVES names none, drive_list.h):
// the sixteen physical drives.
std::vector<std::string> MachineDrivePaths();

// Whether the `returned` bytes of a SMART_RCV_DRIVE_DATA answer in `out`
// are an identity: the whole `outSize` bytes came back, the driver and the
// drive report no error, and the data is not all zero.
bool IsIdentifyAnswer(const uint8_t* out, size_t outSize, DWORD returned);

// Opens a physical drive or an image file for shared reading and writing;
// null when it can't be opened so, with the system's error in `error`.
std::unique_ptr<OpenDrive> OpenDriveFile(const std::string& path, DWORD* error = nullptr);

}  // namespace corvan::windows_drives
