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
using test::DiskWithSignature;
using test::EmulatedLibrary;
using test::GptDisk;

// Builds the system disk, a controller and a mirror on its ports 1 and 2 that appears as drive 2.
// The member disks are plugged in as not presented, so their sectors are seen through drive 2.
// With `secondPresent` false, port 2 stays empty while the set still lists it as a member.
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

// One drive layout and the list GetDiskMbrs must return for it. The layout is a function, so each
// test builds a fresh set when it runs.
struct MbrCase {
    const char* name;
    std::function<emu::DriveSet()> build;
    std::vector<std::pair<int, int>> entries;  // (port, drive whose LBA 0 it carries), in order
    // Value 2 in the flags makes the test compare LBA 1 as well. 3 therefore asks for both
    // sectors, and 1 expects a blank second image.
    uint8_t flags = 3;                         // of every entry
};

// GoogleTest finds this overload by argument type and prints the case name in a failure instead of
// the struct's bytes.
void PrintTo(const MbrCase& c, std::ostream* os) { *os << c.name; }

class DiskMbrs : public EmulatedLibrary, public ::testing::WithParamInterface<MbrCase> {};

TEST_P(DiskMbrs, OneEntryPerPortOfEachPresentedDrive) {
    install(GetParam().build());
    ASSERT_GE(EnumerateControllers(nullptr), 1);
    const auto contentsBefore = test::PlainDiskContents(now());
    // Enumeration has its own drive traffic; clearing the counters here keeps it out of the write
    // count checked at the end.
    backend.resetCounters();

    DISK_MBR_ENTRY out[kPortCount] = {};
    const int32_t count = GetDiskMbrs(0, out);

    const auto& expected = GetParam().entries;
    ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
    const emu::DriveSet set = now();
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto [port, drive] = expected[i];
        EXPECT_EQ(out[i].port, port) << i;
        EXPECT_EQ(out[i].flags, GetParam().flags) << i;
        const emu::Sector lba0 = set.mediaOf(drive)->sector(0);
        // Without the flag the second image must be all zero, the state `out` was initialised to.
        const emu::Sector lba1 = (out[i].flags & 2) ? set.mediaOf(drive)->sector(1) : emu::Sector{};
        EXPECT_TRUE(std::equal(lba0.begin(), lba0.end(), out[i].firstImage)) << i;
        EXPECT_TRUE(std::equal(lba1.begin(), lba1.end(), out[i].secondImage)) << i;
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
                    // Drive 1 sits on port 4 and drive 2 on port 0. The expected list {4, 1}, {0,
                    // 2} therefore follows drive numbers; port order would put port 0 first.
                    set.plugDisk(0, 4, DiskWithSignature("DISK-4", 0x44444444), 1);
                    set.plugDisk(0, 0, DiskWithSignature("DISK-0", 0x10101010), 2);
                    return set;
                },
                {{4, 1}, {0, 2}}},
        MbrCase{"GptDiskGivesItsHeader",
                [] {
                    emu::DriveSet set = test::SystemDiskAndController();
                    set.plugDisk(0, 2, GptDisk("DISK-2", 0x22222222), 1);
                    return set;
                },
                {{2, 1}}},
        MbrCase{"UnreadableLba1GivesTheFirstImageAlone",
                [] {
                    emu::DriveSet set = test::SystemDiskAndController();
                    set.plugDisk(0, 2, DiskWithSignature("DISK-2", 0x22222222), 1);
                    emu::DriveFaults faults;
                    // Sector 0 still reads, so the port keeps its entry, with flags 1 and a blank
                    // second image.
                    faults.unreadableSectors = {1};
                    set.setFaults(1, faults);
                    return set;
                },
                {{2, 1}},
                1},
        MbrCase{"AnotherControllersDriveGivesNothing",
                [] {
                    // Even a disk of the same serial: the drive answers with another id.
                    emu::DriveSet set = test::SystemDiskAndController();
                    set.plugDisk(0, 0, DiskWithSignature("SAME-SERIAL", 0x10101010), 1);
                    set.addController();
                    // Drive 2 belongs to the second controller, at the same port number 0.
                    // Controller 0 must still report a single entry, carrying drive 1's sectors.
                    set.plugDisk(1, 0, DiskWithSignature("SAME-SERIAL", 0x20202020), 2);
                    return set;
                },
                {{0, 1}}},
        MbrCase{"DriveWithoutIdentifyGivesNothing",
                [] {
                    emu::DriveSet set = MirrorOnPorts1And2(true);
                    emu::DriveFaults faults;
                    // Drive 2 is the mirror itself, so one failed identify removes the entries of
                    // both ports and the expected list is empty.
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
    // One controller was enumerated, so index 0 is the recorded one: -1 lies below the range, 1
    // just past it and 4 further out.
    for (int controller : {-1, 1, 4}) EXPECT_EQ(GetDiskMbrs(controller, out), 0) << controller;
    EXPECT_EQ(backend.totalCounters(), emu::DriveCounters{});
}

struct IdentityCase {
    const char* name;
    std::function<void(emu::DriveSet&)> build;
    bool signatureKnown;
    bool guidKnown;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class SystemDiskIdentity : public EmulatedLibrary, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(SystemDiskIdentity, ComesFromDriveZero) {
    emu::DriveSet set;
    GetParam().build(set);
    install(set);
    // The 0xEE fill reveals a failed call that writes to the caller's buffer.
    uint8_t signature[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(GetSystemDiskSignature(signature), GetParam().signatureKnown);
    // 0x12345678 is stored low byte first, which gives 78 56 34 12.
    const std::vector<uint8_t> expected =
        GetParam().signatureKnown ? std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12} : std::vector<uint8_t>(4, 0xEE);
    EXPECT_EQ(std::vector<uint8_t>(signature, signature + 4), expected);

    std::vector<uint8_t> guid(kGuidSize, 0xEE);
    EXPECT_EQ(GetSystemDiskGuid(guid.data()), GetParam().guidKnown);
    if (!GetParam().guidKnown) {
        EXPECT_EQ(guid, std::vector<uint8_t>(kGuidSize, 0xEE));
        // Cases without a GUID end here; NoDriveZero has no drive 0 whose header could be read.
        return;
    }
    const emu::Sector header = now().mediaOf(0)->sector(1);
    // The disk GUID takes bytes 56 to 71 of the GPT header, 16 in all; the end iterator 72 is
    // exclusive.
    EXPECT_EQ(guid, std::vector<uint8_t>(header.begin() + 56, header.begin() + 72));
    // Two all-zero values would satisfy the comparison above, so the GUID must also differ from
    // zero.
    EXPECT_NE(guid, std::vector<uint8_t>(kGuidSize, 0));
}

// Bytes 56-71 of drive 0's LBA 1 set to zero.
void ZeroGuidOfDriveZero(emu::DriveSet& s) {
    emu::Sector header = s.mediaOf(0)->sector(1);
    std::fill(header.begin() + 56, header.begin() + 72, 0);
    // `header` is a copy, so the change reaches the drive only when the sector is written back.
    s.mediaOf(0)->setSector(1, header);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemDiskIdentity,
    ::testing::Values(
        IdentityCase{"MasterBootRecord", [](auto& s) { s.addPlainDisk(DiskWithSignature("SYS", 0x12345678), 0); },
                     true, false},
        IdentityCase{"GptHasADiskGuidAndNoSignature", [](auto& s) { s.addPlainDisk(GptDisk("SYS", 0x12345678), 0); },
                     false, true},
        IdentityCase{"GptWithAZeroGuidProvesNothing",
                     [](auto& s) {
                         s.addPlainDisk(GptDisk("SYS", 0x12345678), 0);
                         // Runs after the disk is added, since it edits the LBA 1 that GptDisk
                         // supplied. The header is still there, but an all-zero GUID counts as
                         // unknown.
                         ZeroGuidOfDriveZero(s);
                     },
                     false, false},
        IdentityCase{"NoDriveZero", [](auto& s) { s.addPlainDisk(DiskWithSignature("SYS", 0x12345678), 1); }, false,
                     false},
        IdentityCase{"DriveZeroUnreadable",
                     [](auto& s) {
                         s.addPlainDisk(DiskWithSignature("SYS", 0x12345678), 0);
                         emu::DriveFaults faults;
                         faults.readFails = true;
                         s.setFaults(0, faults);
                     },
                     false, false}),
    [](const auto& info) { return info.param.name; });

TEST(SystemDiskSignatureWithoutBackend, IsUnknown) {
    SetDriveBackend(nullptr);
    uint8_t signature[4];
    uint8_t guid[kGuidSize];
    EXPECT_FALSE(GetSystemDiskSignature(signature));
    EXPECT_FALSE(GetSystemDiskGuid(guid));
}

}  // namespace
}  // namespace corvan
