// The system-disk guard end to end: the model over the controller library
// over an emulated drive set whose drive 0 holds the running system.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

#include "emulated_library.h"
#include "ostrel_raid_api.h"
#include "raid_library.h"
#include "scan.h"

namespace corvan {
namespace {

// Unreadable is built like MbrWithSignature and differs only later: the reads of drive 0 begin to
// fail once the controllers have been enumerated.
enum class SystemDisk { MbrWithSignature, MbrWithSignatureZero, Gpt, Unreadable };
enum class ControllerDisk { TheSameDisk, TheSameDiskLba1Unreadable, AnotherMbrDisk, AnotherGptDisk, Blank };

// The two disks of one run and, in refused, the answer expected from involvesSystemDisk.
struct GuardCase {
    SystemDisk system;
    ControllerDisk disk;
    bool refused;
};

// The enumerator's value is the index, so both arrays must keep the order of the enums. The text
// also becomes the test's name, for example Gpt_AnotherMbrDisk.
void PrintTo(const GuardCase& c, std::ostream* os) {
    static const char* const systems[] = {"MbrWithSignature", "MbrWithSignatureZero", "Gpt", "Unreadable"};
    static const char* const disks[] = {"TheSameDisk", "TheSameDiskLba1Unreadable", "AnotherMbrDisk",
                                        "AnotherGptDisk", "Blank"};
    *os << systems[static_cast<int>(c.system)] << "_" << disks[static_cast<int>(c.disk)];
}

// The seeds differ so that the second disk is not built as a copy of the system's.
constexpr uint32_t kSystemSeed = 0x5157E111;
constexpr uint32_t kOtherSeed = 0x0DD0DD0D;
constexpr int kPort = 1;

// Clears the half-open range [from, to) and keeps the other bytes: the sector is fetched, changed
// and written back whole. With 440 and 444, bytes 440 to 443 become zero.
void ZeroBytes(emu::DriveSet& set, int drive, uint64_t lba, size_t from, size_t to) {
    emu::Sector sector = set.mediaOf(drive)->sector(lba);
    std::fill(sector.begin() + static_cast<long>(from), sector.begin() + static_cast<long>(to), 0);
    set.mediaOf(drive)->setSector(lba, sector);
}

// The same boot loader after the MBR of two disks: LBA 1 alike, yet no GPT header.
void PutBootLoader(emu::DriveSet& set, int drive) {
    emu::Sector code{};
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 7 + 1);
    set.mediaOf(drive)->setSector(1, code);
}

// Drive 0 is the system's disk: a plain disk, or the controller's disk on
// kPort when the two are the same; otherwise the controller's disk is drive 1.
emu::DriveSet Build(const GuardCase& c) {
    emu::DriveSet set;
    set.addController();
    const emu::DiskSpec system = c.system == SystemDisk::Gpt ? test::GptDisk("SYSTEM", kSystemSeed)
                                                             : test::DiskWithSignature("SYSTEM", kSystemSeed);
    if (c.disk == ControllerDisk::TheSameDisk || c.disk == ControllerDisk::TheSameDiskLba1Unreadable) {
        set.plugDisk(0, kPort, system, 0);
    } else {
        set.addPlainDisk(system, 0);
        const emu::DiskSpec other = c.disk == ControllerDisk::AnotherGptDisk
                                        ? test::GptDisk("OTHER", kOtherSeed)
                                        : test::DiskWithSignature("OTHER", kOtherSeed);
        set.plugDisk(0, kPort, other, 1);
        // A blank disk starts as one with a signature and loses LBA 0 and 1 here, where an MBR and
        // a GPT header would be.
        if (c.disk == ControllerDisk::Blank) {
            ZeroBytes(set, 1, 0, 0, emu::kSectorBytes);
            ZeroBytes(set, 1, 1, 0, emu::kSectorBytes);
        }
    }
    // Drive 0 is also the controller's disk in the two TheSameDisk cases, so one write serves both
    // roles. With AnotherMbrDisk both drives get the same LBA 1, which therefore cannot tell them
    // apart.
    if (c.system != SystemDisk::Gpt) PutBootLoader(set, 0);
    if (c.disk == ControllerDisk::AnotherMbrDisk) PutBootLoader(set, 1);
    // Bytes 440 to 443 of an MBR hold the disk signature. With zero there it identifies no disk,
    // so the table expects no refusal even when the controller holds that very disk.
    if (c.system == SystemDisk::MbrWithSignatureZero) ZeroBytes(set, 0, 0, 440, 444);
    // LBA 0 stays readable. Together with MbrWithSignature the table still expects a refusal, so
    // the guard must not depend on LBA 1 for an MBR disk.
    if (c.disk == ControllerDisk::TheSameDiskLba1Unreadable) {
        emu::DriveFaults faults;
        faults.unreadableSectors = {1};
        set.setFaults(0, faults);
    }
    return set;
}

class SystemDiskGuard : public test::EmulatedLibrary, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(SystemDiskGuard, RefusesOnlyWhatProvesToBeTheSystemsDisk) {
    install(Build(GetParam()));
    ASSERT_EQ(EnumerateControllers(nullptr), 1);
    // The fault is set after the enumeration, so the controller is found while drive 0 still
    // answers, and the failing reads are those made for the guard's question.
    if (GetParam().system == SystemDisk::Unreadable)
        change([](emu::DriveSet& set) {
            emu::DriveFaults faults;
            faults.readFails = true;
            set.setFaults(0, faults);
        });
    COstrelRaidAPI model(CorvanLibrary());
    const uint8_t port[] = {kPort};
    // The question covers a single port of controller 0. False means "not proven", not "a
    // different disk": Unreadable with TheSameDisk expects false as well.
    EXPECT_EQ(model.involvesSystemDisk(0, 1, port), GetParam().refused);
}

using S = SystemDisk;
using D = ControllerDisk;

// Three pairs expect a refusal: the same MBR disk with its signature, whether LBA 1 is readable or
// not, and the same GPT disk. Gpt and Unreadable are not paired with TheSameDiskLba1Unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemDiskGuard,
    ::testing::Values(GuardCase{S::MbrWithSignature, D::TheSameDisk, true},
                      GuardCase{S::MbrWithSignature, D::TheSameDiskLba1Unreadable, true},
                      GuardCase{S::MbrWithSignature, D::AnotherMbrDisk, false},
                      GuardCase{S::MbrWithSignature, D::AnotherGptDisk, false},
                      GuardCase{S::MbrWithSignature, D::Blank, false},
                      GuardCase{S::MbrWithSignatureZero, D::TheSameDisk, false},
                      GuardCase{S::MbrWithSignatureZero, D::TheSameDiskLba1Unreadable, false},
                      GuardCase{S::MbrWithSignatureZero, D::AnotherMbrDisk, false},
                      GuardCase{S::MbrWithSignatureZero, D::AnotherGptDisk, false},
                      GuardCase{S::MbrWithSignatureZero, D::Blank, false},
                      GuardCase{S::Gpt, D::TheSameDisk, true},
                      GuardCase{S::Gpt, D::AnotherMbrDisk, false},
                      GuardCase{S::Gpt, D::AnotherGptDisk, false},
                      GuardCase{S::Gpt, D::Blank, false},
                      GuardCase{S::Unreadable, D::TheSameDisk, false},
                      GuardCase{S::Unreadable, D::AnotherMbrDisk, false},
                      GuardCase{S::Unreadable, D::AnotherGptDisk, false},
                      GuardCase{S::Unreadable, D::Blank, false}),
    [](const auto& info) {
        // A test name may hold only letters, digits and underscores and must be unique in the
        // suite. PrintTo meets both, since each pair occurs once in the table.
        std::ostringstream name;
        PrintTo(info.param, &name);
        return name.str();
    });

}  // namespace
}  // namespace corvan
