/*
 * Passes drive opens on to the one installed backend and fills in the device path where the
 * backend left it empty.
 */
#include "drive_access.h"

namespace corvan {

namespace {
// Borrowed: replacing or clearing it deletes nothing.
DriveBackend* g_backend = nullptr;
}

void SetDriveBackend(DriveBackend* backend) { g_backend = backend; }

DriveBackend* CurrentDriveBackend() { return g_backend; }

std::unique_ptr<OpenDrive> OpenPhysicalDrive(int number) {
    // Drive 15 is the last accepted; -1 or 16 gives null without reaching the backend.
    if (!g_backend || number < 0 || number >= 16) return nullptr;
    auto drive = g_backend->open(number);
    if (drive && drive->devicePath().empty()) drive->setDevicePath(g_backend->devicePath(number));
    return drive;
}

std::unique_ptr<OpenDrive> OpenDevicePath(const char* path) {
    if (!g_backend || !path || !*path) return nullptr;
    auto drive = g_backend->openPath(path);
    if (drive && drive->devicePath().empty()) drive->setDevicePath(path);
    return drive;
}

}  // namespace corvan
