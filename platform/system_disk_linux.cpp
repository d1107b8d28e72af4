/*
 * Finds the disk under the mount at "/" and reads sectors from it. SystemDiskPath takes the mount
 * table's text through RootMount to a device number, and WholeDiskOf follows that number through
 * sysfs down to a disk name. The two read functions look the path up anew on each call and keep no
 * state, so there is no order of calls to observe. A step that finds nothing hands on an empty
 * string or optional, which the read functions turn into false.
 */
#include "system_disk_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "drive_access.h"

namespace corvan::linux_drives {

namespace fs = std::filesystem;

namespace {

// The limit also ends the recursion in DiskBelow should the links ever form a circle; a deeper
// stack yields an empty name.
constexpr int kMaxStackDepth = 8;  // device-mapper over md over partitions, and so on

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// "8:2" as numbers.
bool ParseDeviceNumber(const std::string& text, unsigned& major, unsigned& minor) {
    // The separator and the end of the text are both checked, so "8:2" gives 8 and 2, while "8-2"
    // and "8:2x" are refused.
    char colon = 0;
    std::istringstream in(text);
    return static_cast<bool>(in >> major >> colon >> minor) && colon == ':' && in.peek() == EOF;
}

// One step down the device stack. The sysfs entry is a link, so it is resolved first: 8:2 may lead
// to .../sda/sda2, whose "partition" file shows that the parent folder, sda, is the disk.
std::string DiskBelow(const fs::path& device, int depth) {
    std::error_code ec;
    fs::path dir = fs::canonical(device, ec);
    if (ec || depth > kMaxStackDepth) return {};
    if (fs::exists(dir / "partition", ec)) dir = dir.parent_path();
    std::vector<std::string> below;
    // A device without a "slaves" folder sets ec, which leaves the list empty just as an empty
    // folder does: nothing lies below, and this is the disk.
    for (fs::directory_iterator it(dir / "slaves", ec), end; !ec && it != end; it.increment(ec))
        below.push_back(it->path().filename().string());
    if (below.empty()) return dir.filename().string();
    // Directory order is not fixed, so sorting makes a device with several members lead to the
    // same one each time.
    std::sort(below.begin(), below.end());
    return DiskBelow(dir / "slaves" / below.front(), depth + 1);
}

}  // namespace

std::optional<MountedDevice> RootMount(std::string_view mountinfo) {
    std::optional<MountedDevice> root;
    std::istringstream in{std::string(mountinfo)};
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = Words(line);
        const auto separator = std::find(words.begin(), words.end(), "-");
        MountedDevice device;
        // Word 2 of a mountinfo line is major:minor and word 4 the mount point; shorter or
        // malformed lines are passed over.
        if (words.size() < 5 || words[4] != "/" || !ParseDeviceNumber(words[2], device.major, device.minor)) continue;
        // The number of optional fields before "-" varies, so the source is counted from the
        // separator: the file system type follows it, then the source.
        if (separator != words.end() && separator + 2 < words.end()) device.source = *(separator + 2);
        root = device;
    }
    return root;
}

std::string WholeDiskOf(const fs::path& sys, unsigned major, unsigned minor) {
    return DiskBelow(sys / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)), 0);
}

std::string SystemDiskPath() {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    const std::optional<MountedDevice> root = RootMount(text.str());
    if (!root) return {};
    unsigned major = root->major;
    unsigned minor = root->minor;
    // Btrfs and others show a device number of their own; the source names the device.
    struct stat st {};
    // Major 0 marks a device number without a block device behind it. If the source is no block
    // device either, major stays 0 and the path comes out empty.
    if (major == 0 && ::stat(root->source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        major = ::major(st.st_rdev);
        minor = ::minor(st.st_rdev);
    }
    const std::string disk = major == 0 ? std::string() : WholeDiskOf("/sys", major, minor);
    return disk.empty() ? std::string() : "/dev/" + disk;
}

bool ReadSystemDiskSector(uint64_t lba, uint8_t out[kSystemSectorSize]) {
    const std::string path = SystemDiskPath();
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const off_t offset = static_cast<off_t>(lba * kSystemSectorSize);
    // A short read, as at the end of the disk, counts as failure.
    const bool read = ::pread(fd, out, kSystemSectorSize, offset) == static_cast<ssize_t>(kSystemSectorSize);
    ::close(fd);
    return read;
}

bool ReadSystemDiskSignature(uint8_t out[4]) {
    uint8_t lba0[kSystemSectorSize];
    if (!ReadSystemDiskSector(0, lba0)) return false;
    std::memcpy(out, lba0 + kDiskSignatureOffset, 4);
    return true;
}

}  // namespace corvan::linux_drives
