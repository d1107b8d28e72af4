// The system-disk check against the emulated drive set.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "emulated_library.h"
#include "scan.h"
#include "sysdisk.h"

namespace corvan {
namespace {

using test::Disk;
using test::EmulatedLibrary;

emu::DiskSpec DiskWithSignature(const std::string& serial, uint32_t signature) {
    emu::DiskSpec wanted = Disk(serial);
    wanted.layout.diskSignature = signature;
    return wanted;
}

emu::DriveSet MirrorOnPorts1And2(bool secondPresent) {
    emu::DriveSet set = test::SystemDiskAndController();
    set.plugDisk(0, 1, Disk("DISK-1"), emu::kNotPresented);
    if (secondPresent) set.plugDisk(0, 2, Disk("DISK-2"), emu::kNotPresented);
    emu::RaidSpec mirror = emu::RaidSpec::onPorts(kLevelMirror, {1, 2});
    mirror.members[1].present = secondPresent;
    mirror.layout.diskSignature = 0x22222222;
    mirror.driveNumber = 2;
    set.createRaid(0, mirror);
    return set;
}

struct MbrCase {
    const char* name;
    std::function<emu::DriveSet()> build;
    std::vector<std::pair<int, int>> entries;  // (port, drive whose LBA 0 it carries), in order
};

void PrintTo(const MbrCase& c, std::ostream* os) { *os << c.name; }

class DiskMbrs : public EmulatedLibrary, public ::testing::WithParamInterface<MbrCase> {};

TEST_P(DiskMbrs, OneEntryPerPortOfEachPresentedDrive) {
    install(GetParam().build());
    ASSERT_GE(EnumerateControllers(nullptr), 1);
    const auto contentsBefore = test::PlainDiskContents(now());
    backend.resetCounters();

    DISK_MBR_ENTRY out[kPortCount] = {};
    const int32_t count = GetDiskMbrs(0, out);

    const auto& expected = GetParam().entries;
    ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
    const emu::DriveSet set = now();
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto [port, drive] = expected[i];
        EXPECT_EQ(out[i].port, port) << i;
        EXPECT_EQ(out[i].flags, 1) << i;
        const emu::Sector lba0 = set.mediaOf(drive)->sector(0);
        EXPECT_TRUE(std::equal(lba0.begin(), lba0.end(), out[i].firstImage)) << i;
    }
    // The plain disk was asked without wake-up steps (one frame, one restore) and keeps its sectors.
    EXPECT_EQ(backend.counters(0).writes, 2);
    EXPECT_EQ(test::PlainDiskContents(set), contentsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskMbrs,
    ::testing::Values(
        MbrCase{"MirrorGivesBothMembersTheSetsImage", [] { return MirrorOnPorts1And2(true); }, {{1, 2}, {2, 2}}},
        MbrCase{"MissingMemberGivesNoEntry", [] { return MirrorOnPorts1And2(false); }, {{1, 2}}},
        MbrCase{"OneMemberEntryGivesOne",
                [] {
                    emu::DriveSet set = test::SystemDiskAndController();
                    set.plugDiskAsEntry(0, 3, DiskWithSignature("DISK-3", 0x33333333), -1, 3);
                    return set;
                },
                {{3, 3}}},
        MbrCase{"SingleDisksInDriveOrder",
                [] {
                    emu::DriveSet set = test::SystemDiskAndController();
                    set.plugDisk(0, 4, DiskWithSignature("DISK-4", 0x44444444), 1);
                    set.plugDisk(0, 0, DiskWithSignature("DISK-0", 0x10101010), 2);
                    return set;
                },
                {{4, 1}, {0, 2}}},
        MbrCase{"AnotherControllersDriveGivesNothing",
                [] {
                    // Even a disk of the same serial: the drive answers with another id.
                    emu::DriveSet set = test::SystemDiskAndController();
                    set.plugDisk(0, 0, DiskWithSignature("SAME-SERIAL", 0x10101010), 1);
                    set.addController();
                    set.plugDisk(1, 0, DiskWithSignature("SAME-SERIAL", 0x20202020), 2);
                    return set;
                },
                {{0, 1}}},
        MbrCase{"DriveWithoutIdentifyGivesNothing",
                [] {
                    emu::DriveSet set = MirrorOnPorts1And2(true);
                    emu::DriveFaults faults;
                    faults.identifyFails = true;
                    set.setFaults(2, faults);
                    return set;
                },
                {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(EmulatedLibrary, DiskMbrsOfAControllerNotRecordedTouchNoDrive) {
    install(MirrorOnPorts1And2(true));
    ASSERT_EQ(EnumerateControllers(nullptr), 1);
    backend.resetCounters();
    DISK_MBR_ENTRY out[kPortCount] = {};
    for (int controller : {-1, 1, 4}) EXPECT_EQ(GetDiskMbrs(controller, out), 0) << controller;
    EXPECT_EQ(backend.totalCounters(), emu::DriveCounters{});
}

struct SignatureCase {
    const char* name;
    std::function<void(emu::DriveSet&)> build;
    bool known;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

class SystemDiskSignature : public EmulatedLibrary, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SystemDiskSignature, ComesFromDriveZero) {
    emu::DriveSet set;
    GetParam().build(set);
    install(set);
    uint8_t signature[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(GetSystemDiskSignature(signature), GetParam().known);
    const std::vector<uint8_t> expected =
        GetParam().known ? std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12} : std::vector<uint8_t>(4, 0xEE);
    EXPECT_EQ(std::vector<uint8_t>(signature, signature + 4), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemDiskSignature,
    ::testing::Values(
        SignatureCase{"MasterBootRecord", [](auto& s) { s.addPlainDisk(DiskWithSignature("SYS", 0x12345678), 0); },
                      true},
        SignatureCase{"GptHasNone",
                      [](auto& s) {
                          emu::DiskSpec wanted = DiskWithSignature("SYS", 0x12345678);
                          wanted.layout.scheme = emu::PartitionScheme::Gpt;
                          wanted.layout.firstLba = 2048;
                          s.addPlainDisk(wanted, 0);
                      },
                      false},
        SignatureCase{"NoDriveZero", [](auto& s) { s.addPlainDisk(DiskWithSignature("SYS", 0x12345678), 1); },
                      false},
        SignatureCase{"DriveZeroUnreadable",
                      [](auto& s) {
                          s.addPlainDisk(DiskWithSignature("SYS", 0x12345678), 0);
                          emu::DriveFaults faults;
                          faults.readFails = true;
                          s.setFaults(0, faults);
                      },
                      false}),
    [](const auto& info) { return info.param.name; });

TEST(SystemDiskSignatureWithoutBackend, IsUnknown) {
    SetDriveBackend(nullptr);
    uint8_t signature[4];
    EXPECT_FALSE(GetSystemDiskSignature(signature));
}

}  // namespace
}  // namespace corvan
