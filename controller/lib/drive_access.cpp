#include "drive_access.h"

namespace corvan {

namespace {
DriveBackend* g_backend = nullptr;
}

void SetDriveBackend(DriveBackend* backend) { g_backend = backend; }

DriveBackend* CurrentDriveBackend() { return g_backend; }

std::unique_ptr<OpenDrive> OpenPhysicalDrive(int number) {
    if (!g_backend || number < 0 || number >= 16) return nullptr;
    return g_backend->open(number);
}

std::unique_ptr<OpenDrive> OpenDevicePath(const char* path) {
    if (!g_backend || !path || !*path) return nullptr;
    return g_backend->openPath(path);
}

}  // namespace corvan
