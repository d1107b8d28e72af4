// Reaching a recorded controller: through the drive and command sector that
// the scan recorded for it.
#pragma once

#include <memory>

#include "corvan_records.h"
#include "drive_access.h"
#include "drive_lock.h"
#include "library_state.h"

namespace corvan {

inline bool ValidControllerIndex(int controller) { return controller >= 0 && controller < kMaxControllers; }

// Opens the drive recorded in `slot`, but only while it is still the drive
// the scan found the controller through: IDENTIFY (which writes nothing)
// must give the recorded model and serial. A disk that took the device path
// since, or a drive that no longer answers IDENTIFY, gives null, so that no
// frame lands on another disk.
std::unique_ptr<OpenDrive> OpenControllerDrive(const CONTROLLER_SLOT& slot);

// Opens controller `controller`'s drive and runs `work` with it and the
// command sector under the drive lock; the drive is closed again before this
// returns. False when no controller is recorded at that index, the lock can't
// be had or the drive does not open as the controller's (OpenControllerDrive).
template <typename Work>
bool WithController(int controller, Work&& work) {
    if (!ValidControllerIndex(controller)) return false;
    const CONTROLLER_SLOT& slot = Library().slots[controller];
    if (slot.commandSector == 0) return false;
    const DriveLock lock;
    if (!lock.held()) return false;
    std::unique_ptr<OpenDrive> drive = OpenControllerDrive(slot);
    if (!drive) return false;
    return work(drive.get(), slot.commandSector);
}

}  // namespace corvan
