// Finding the disk of the root file system from the mount table and sysfs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "system_disk_linux.h"
#include "temp_dir.h"

namespace corvan::linux_drives {
namespace {

namespace fs = std::filesystem;

// An empty `root` means that RootMount must find no root mount in the text, which is different
// from finding one with odd numbers.
struct MountCase {
    const char* name;
    const char* mountinfo;
    std::optional<MountedDevice> root;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its raw bytes, so it has to stay in the namespace of MountCase.
void PrintTo(const MountCase& c, std::ostream* os) { *os << c.name; }

class RootMountOf : public ::testing::TestWithParam<MountCase> {};

// Whether there is a root at all is asserted first. The fields are read only when both sides have
// one, since dereferencing an empty optional is undefined.
TEST_P(RootMountOf, MountInfo) {
    const std::optional<MountedDevice> root = RootMount(GetParam().mountinfo);
    ASSERT_EQ(root.has_value(), GetParam().root.has_value());
    if (!root) return;
    EXPECT_EQ(root->major, GetParam().root->major);
    EXPECT_EQ(root->minor, GetParam().root->minor);
    EXPECT_EQ(root->source, GetParam().root->source);
}

// The fifth field is the mount point: in Ext4 only the middle line has "/" there, so the answer is
// 8:2 with /dev/sda2, and /proc and /boot are passed over. Optional fields such as "shared:1" may
// be absent, as in the Btrfs line, so the source has to be found from the lone "-" and not by a
// fixed column.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootMountOf,
    ::testing::Values(
        MountCase{"Ext4",
                  "22 1 0:21 / /proc rw shared:12 - proc proc rw\n"
                  "25 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
                  "26 25 8:1 / /boot rw - vfat /dev/sda1 rw\n",
                  MountedDevice{8, 2, "/dev/sda2"}},
        MountCase{"BtrfsHasADeviceNumberOfItsOwn", "31 1 0:33 /@ / rw - btrfs /dev/nvme0n1p3 rw\n",
                  MountedDevice{0, 33, "/dev/nvme0n1p3"}},
        MountCase{"LastRootMountIsTheOneSeen",
                  "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n2 1 254:0 / / rw - ext4 /dev/mapper/root rw\n",
                  MountedDevice{254, 0, "/dev/mapper/root"}},
        MountCase{"NoRootMount", "22 1 0:21 / /proc rw - proc proc rw\n", std::nullopt},
        MountCase{"Garbage", "25 1 x:y / / rw - ext4 /dev/sda2\nshort line\n\n", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A sysfs tree: sda with partitions, an NVMe disk, device-mapper over sda2
// and device-mapper over that.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        device("devices/pci0/ata1/block/sda/sda1", true);
        device("devices/pci0/ata1/block/sda/sda2", true);
        device("devices/pci0/nvme/block/nvme0n1/nvme0n1p3", true);
        device("devices/virtual/block/dm-0", false);
        device("devices/virtual/block/dm-1", false);
        // A relative target counts from the directory that holds the link: four steps up from
        // dm-0/slaves is `devices`, and two steps up from dm-1/slaves is `block`.
        link("devices/virtual/block/dm-0/slaves/sda2", "../../../../pci0/ata1/block/sda/sda2");
        link("devices/virtual/block/dm-1/slaves/dm-0", "../../dm-0");
        link("dev/block/8:0", "../../devices/pci0/ata1/block/sda");
        link("dev/block/8:2", "../../devices/pci0/ata1/block/sda/sda2");
        link("dev/block/259:3", "../../devices/pci0/nvme/block/nvme0n1/nvme0n1p3");
        link("dev/block/254:0", "../../devices/virtual/block/dm-0");
        link("dev/block/254:1", "../../devices/virtual/block/dm-1");
    }
    // The `partition` file is what tells a partition from a whole disk here; sda and nvme0n1 come
    // into being only as parent directories and have none.
    void device(const std::string& path, bool partition) {
        fs::create_directories(sys.path() / path);
        if (partition) std::ofstream(sys.path() / path / "partition") << "1\n";
    }
    // The target is stored as it is given and resolved only when the link is followed, so it need
    // not exist yet.
    void link(const std::string& at, const std::string& target) {
        fs::create_directories((sys.path() / at).parent_path());
        fs::create_directory_symlink(target, sys.path() / at);
    }

    test::TempDir sys;
};

TEST_F(FakeSysfs, WholeDiskBelowEachDevice) {
    struct Case {
        unsigned major, minor;
        const char* disk;
    };
    // The longest path is 254:1: dm-1 has the slave dm-0, that has the slave sda2, and sda2 is a
    // partition, so its parent directory sda is the answer. 8:16 has no link under dev/block and
    // gives an empty name.
    for (const Case& c : {Case{8, 0, "sda"}, Case{8, 2, "sda"}, Case{259, 3, "nvme0n1"}, Case{254, 0, "sda"},
                          Case{254, 1, "sda"}, Case{8, 16, ""}})
        EXPECT_EQ(WholeDiskOf(sys.path(), c.major, c.minor), c.disk) << c.major << ":" << c.minor;
}

}  // namespace
}  // namespace corvan::linux_drives
