// A command for a controller goes only to the drive the scan found it
// through: when another disk has taken that drive's device path, or the
// drive no longer answers IDENTIFY, nothing is written and the operation
// fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "emulated_library.h"
#include "events.h"
#include "firmware_update.h"
#include "queries.h"
#include "raid_config.h"
#include "scan.h"

namespace corvan {
namespace {

using test::Disk;
using test::EmulatedLibrary;

constexpr int kControllerDrive = 1;
constexpr uint64_t kCommandSector = 62;  // of the controller's drive and of the disk that takes its place
constexpr char kPassword[8] = {'S', '3', 'c', 'r', 'E', 't', '#', '9'};

// A sector of the user's data, recognisable by its bytes.
emu::Sector UserData() {
    emu::Sector data{};
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    return data;
}

RAID_SETUP MirrorRequest() {
    RAID_SETUP request{};
    request.level = kLevelMirror;
    request.memberCount = 2;
    request.ports[1] = 1;
    request.sizes[0] = request.sizes[1] = 1000;
    request.capacity = 1000;
    std::memcpy(request.name, "NEW MIRROR", 10);
    std::memcpy(request.password, kPassword, sizeof kPassword);
    return request;
}

std::vector<uint8_t> FirmwareImage() {
    std::vector<uint8_t> image(1024);
    for (size_t i = 0; i < std::size(firmware_image::kIdentifierBytes); ++i)
        image[firmware_image::kIdentifierBytes[i]] = firmware_image::kIdentifier[i];
    return image;
}

// Every operation that sends a frame to a recorded controller without a
// guarded exchange; each gives true when its result is its failure result.
struct Operation {
    const char* name;
    std::function<bool()> fails;
};

const Operation kOperations[] = {
    {"WriteRaidConfigCreate",
     [] {
         const RAID_SETUP request = MirrorRequest();
         return !WriteRaidConfig(0, 1, &request, 0, nullptr, kConfigCreate);
     }},
    {"WriteRaidConfigDelete",
     [] {
         const RAID_SETUP request = MirrorRequest();
         return !WriteRaidConfig(0, 1, &request, 0, nullptr, kConfigDelete);
     }},
    {"SetSetupPassword", [] { return !SetSetupPassword(0, 0, kPassword); }},
    {"SetRaidNames",
     [] {
         uint8_t source[72] = {};
         std::memcpy(source + 8, kPassword, sizeof kPassword);
         return !SetRaidNames(0, 0, source);
     }},
    {"PollControllerEvents",
     [] {
         int32_t kind = 0;
         return !PollControllerEvents(0, &kind);
     }},
    {"ControllerEvent",
     [] {
         CONTROLLER_EVENT events[kMaxEventsPerReport];
         int32_t count = 0;
         return ControllerEvent(0, nullptr, events, &count) == -1;
     }},
    {"GetControllerInfo",
     [] {
         CONTROLLER_INFO info;
         return !GetControllerInfo(0, &info);
     }},
    {"GetPortInfo",
     [] {
         DISK_PORT port;
         return !GetPortInfo(0, 0, &port);
     }},
    {"GetRaidInfo",
     [] {
         RAID_PORT raid;
         return !GetRaidInfo(0, 0, &raid);
     }},
    {"GetControllerStatus",
     [] {
         CONTROLLER_STATUS status;
         return !GetControllerStatus(0, &status);
     }},
    {"GetControllerSummary",
     [] {
         CONTROLLER_SUMMARY summary;
         return !GetControllerSummary(0, &summary);
     }},
    {"GetSmartData",
     [] {
         SMART_DATA smart;
         return !GetSmartData(0, 0, &smart);
     }},
    {"GetRebuildPercent", [] { return GetRebuildPercent(0, 0) == -1; }},
    {"UpdateFirmware",
     [] {
         const std::vector<uint8_t> image = FirmwareImage();
         return UpdateFirmware(0, 0, static_cast<int32_t>(image.size()), image.data()) == kUpdateNoAnswer;
     }},
};

// What has become of the controller's drive since the scan.
enum class Since { AnotherDiskTookItsPath, IdentifyFails };

struct Case {
    Operation operation;
    Since since;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.operation.name; }

class CommandToAStaleDrive : public EmulatedLibrary, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        EmulatedLibrary::SetUp();
        emu::DriveSet set = test::SystemDiskAndController();
        set.plugDisk(0, 0, Disk("CONTROLLER-DISK"), kControllerDrive);
        install(set);
        ASSERT_EQ(EnumerateControllers(nullptr), 1);
        ASSERT_STREQ(Library().slots[0].devicePath, PathOf(kControllerDrive).c_str());
        ASSERT_EQ(Library().slots[0].commandSector, kCommandSector);

        if (GetParam().since == Since::AnotherDiskTookItsPath) {
            // The controller's cable is pulled and a USB disk plugged in gets its name.
            change([](emu::DriveSet& s) {
                s.unplugDisk(0, 0);
                ASSERT_EQ(s.addPlainDisk(Disk("USB-DISK"), kControllerDrive), kControllerDrive);
                s.mediaOf(kControllerDrive)->setSector(kCommandSector, UserData());
            });
        } else {
            emu::DriveFaults faults;
            faults.identifyFails = true;
            change([&](emu::DriveSet& s) { s.setFaults(kControllerDrive, faults); });
        }
        backend.resetCounters();
    }
};

TEST_P(CommandToAStaleDrive, FailsAndWritesNothing) {
    const auto before = now().mediaOf(kControllerDrive)->storedSectors();

    EXPECT_TRUE(GetParam().operation.fails());

    EXPECT_EQ(backend.counters(kControllerDrive).writes, 0);
    const emu::DriveSet after = now();
    EXPECT_EQ(after.mediaOf(kControllerDrive)->storedSectors(), before);
    for (const auto& [lba, sector] : after.mediaOf(kControllerDrive)->storedSectors())
        EXPECT_EQ(std::search(sector.begin(), sector.end(), std::begin(kPassword), std::end(kPassword)), sector.end())
            << "password in sector " << lba;

    if (GetParam().since == Since::AnotherDiskTookItsPath) {
        EXPECT_TRUE(DetectHardwareChange());
        EXPECT_EQ(EnumerateControllers(nullptr), 0);
        EXPECT_EQ(now().mediaOf(kControllerDrive)->storedSectors(), before);
    }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (Since since : {Since::AnotherDiskTookItsPath, Since::IdentifyFails})
        for (const Operation& operation : kOperations) cases.push_back({operation, since});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, CommandToAStaleDrive, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    const char* since = info.param.since == Since::AnotherDiskTookItsPath ? "AnotherDisk" : "NoIdentify";
    return std::string(info.param.operation.name) + "_" + since;
});

// A backend whose drive numbers are re-listed between the open and any
// later question by number, as a hot-plug on Linux does: asked for the path
// of drive N it names the drive after it. The drives it opens know their
// own paths.
class RelistingBackend : public test::ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;

    std::unique_ptr<OpenDrive> open(int number) override {
        std::unique_ptr<OpenDrive> drive = inner_.open(number);
        if (drive) drive->setDevicePath(inner_.devicePath(number));
        return drive;
    }
    std::string devicePath(int number) const override { return inner_.devicePath((number + 1) % kMaxDrives); }
};

class ScanPaths : public EmulatedLibrary {};

TEST_F(ScanPaths, TakenFromTheOpenedDrive) {
    emu::DriveSet set;
    set.addController();
    set.plugDisk(0, 0, Disk("CONTROLLER-DISK"), 0);
    set.addPlainDisk(Disk("PLAIN"), 1);
    install(set);
    RelistingBackend relisting(backend);
    SetDriveBackend(&relisting);
    const auto before = test::PlainDiskContents(now());

    ASSERT_EQ(EnumerateControllers(nullptr), 1);
    EXPECT_STREQ(Library().slots[0].devicePath, PathOf(0).c_str());
    EXPECT_STREQ(Library().currentInfo[0].devicePath, PathOf(0).c_str());
    for (int d : {0, 1}) EXPECT_STREQ(Library().currentDrives[d].devicePath, PathOf(d).c_str()) << d;
    EXPECT_FALSE(DetectHardwareChange());
    CONTROLLER_INFO info;
    EXPECT_TRUE(GetControllerInfo(0, &info));
    EXPECT_EQ(test::PlainDiskContents(now()), before);
}

}  // namespace
}  // namespace corvan
