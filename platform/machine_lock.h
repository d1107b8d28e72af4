// The machine-wide drive lock of this operating system, which the program
// installs with corvan::SetMachineLock before its first library call.
#pragma once

#include <memory>
#include <string>

#include "drive_lock.h"

namespace corvan {

// How long an operation waits for another program's operation to end.
constexpr unsigned kMachineLockWaitMs = 15000;

// Linux: an exclusive lock on "corvan-drives.lock" in /run/lock (else
// /var/lock, else /tmp), which a killed process gives up with its files.
// Windows: the global named mutex "Global\CORVAN_DriveAccess".
std::unique_ptr<MachineLock> MakeSystemMachineLock();

#ifndef _WIN32
// The same lock on the file `path`, waiting at most `waitMs`.
std::unique_ptr<MachineLock> MakeFileMachineLock(const std::string& path, unsigned waitMs);
#else
// The same lock on the mutex `name`, waiting at most `waitMs`.
std::unique_ptr<MachineLock> MakeNamedMutexMachineLock(const std::string& name, unsigned waitMs);
#endif

}  // namespace corvan
