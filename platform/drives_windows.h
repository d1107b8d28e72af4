// The functions of the Windows drive backend that tests call directly.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "drive_access.h"

namespace corvan::windows_drives {

// "\\.\PhysicalDrive<number>".
std::string PhysicalDrivePath(int number);

// The device paths of drives 0-15: the files or devices that CORVAN_DRIVES
// names when it is set (drive_list.h), else the sixteen physical drives.
std::vector<std::string> DrivePaths();

// Opens a physical drive or an image file for shared reading and writing;
// null when it can't be opened so, with the system's error in `error`.
std::unique_ptr<OpenDrive> OpenDriveFile(const std::string& path, DWORD* error = nullptr);

}  // namespace corvan::windows_drives
