// The machine's own physical drives behind the library's drive-access
// interface. Each operating system has its own implementation file.
#pragma once

#include <memory>

#include "drive_access.h"

namespace corvan {

std::unique_ptr<DriveBackend> MakeSystemDriveBackend();

}  // namespace corvan
