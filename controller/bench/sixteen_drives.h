// The benchmarks' drive set: sixteen emulated drives, two controllers
// presenting one drive each and fourteen plain disks, so that a scan has all
// sixteen to go through.
#pragma once

#include <string>

#include "drive_set.h"

inline emu::DriveSet SixteenDrives() {
    emu::DriveSet set;
    emu::DiskSpec disk;
    for (int c = 0; c < 2; ++c) {
        set.addController();
        disk.serial = "PORT" + std::to_string(c);
        set.plugDisk(c, 0, disk, c);
    }
    for (int n = 2; n < emu::kDriveCount; ++n) {
        disk.serial = "PLAIN" + std::to_string(n);
        set.addPlainDisk(disk, n);
    }
    return set;
}
