// Which disk the running Linux system is on: the whole disk below the file
// system mounted at "/", found from the mount table and sysfs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvan::linux_drives {

struct MountedDevice {
    unsigned major = 0;
    unsigned minor = 0;
    std::string source;  // the mount source, such as /dev/sda2
};

// The device of the file system mounted at "/" (the last such mount, which
// is the one seen) in the text of /proc/self/mountinfo.
std::optional<MountedDevice> RootMount(std::string_view mountinfo);

// The name in /sys/block ("sda", "nvme0n1") of the whole disk that holds
// block device major:minor under the sysfs root `sys`: a partition leads to
// its disk, a device-mapper or md device to the first device below it.
// Empty when there is none.
std::string WholeDiskOf(const std::filesystem::path& sys, unsigned major, unsigned minor);

// "/dev/<disk>" of the root file system; empty when it can't be found (a
// root that is no block device, as in a container).
std::string SystemDiskPath();

constexpr size_t kSystemSectorSize = 512;

// Sector `lba` of that disk, counted in 512-byte sectors as the drives of a
// controller have them (a disk of larger sectors is on no controller).
bool ReadSystemDiskSector(uint64_t lba, uint8_t out[kSystemSectorSize]);

// Bytes 440-443 of that disk's LBA 0.
bool ReadSystemDiskSignature(uint8_t out[4]);

}  // namespace corvan::linux_drives
