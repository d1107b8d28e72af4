// Every library operation that writes to drives runs under the machine-wide
// drive lock, takes it once however deep its calls nest, and touches no
// drive when the lock can't be had.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "drive_lock.h"
#include "emulated_library.h"
#include "firmware_update.h"
#include "queries.h"
#include "scan.h"
#include "sysdisk.h"

namespace corvan {
namespace {

using test::Disk;
using test::EmulatedLibrary;

// Plays the machine-wide lock and counts its use. A refused acquire still adds to acquires but
// leaves held false, and a nested second acquire would show as a count of 2.
class CountingLock : public MachineLock {
public:
    bool grant = true;
    bool held = false;
    int acquires = 0;
    int releases = 0;

    bool acquire() override {
        ++acquires;
        held = grant;
        return grant;
    }
    void release() override {
        ++releases;
        held = false;
    }
};

// Counts the opens and writes of the drives, and the writes made without the lock.
struct DriveWatch {
    const CountingLock& lock;
    int opens = 0;
    int writes = 0;
    int unlockedWrites = 0;
};

// Counts a write before passing it on, so one that the drive refuses counts too. Reads and SMART
// requests go through uncounted.
class WatchedDrive : public OpenDrive {
public:
    WatchedDrive(std::unique_ptr<OpenDrive> inner, DriveWatch& watch) : inner_(std::move(inner)), watch_(watch) {}
    bool readAt(int64_t offset, void* buffer, size_t length) override { return inner_->readAt(offset, buffer, length); }
    bool writeAt(int64_t offset, const void* buffer, size_t length) override {
        ++watch_.writes;
        // The lock is looked at when the write happens, so a write after the release counts as
        // unlocked just like one before the acquire.
        if (!watch_.lock.held) ++watch_.unlockedWrites;
        return inner_->writeAt(offset, buffer, length);
    }
    bool smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) override {
        return inner_->smartReceive(in, out, outSize);
    }

private:
    std::unique_ptr<OpenDrive> inner_;
    DriveWatch& watch_;
};

// Both ways of opening go through watched, so a drive opened by path is counted like one opened by
// number.
class WatchedBackend : public DriveBackend {
public:
    WatchedBackend(DriveBackend& inner, DriveWatch& watch) : inner_(inner), watch_(watch) {}
    std::unique_ptr<OpenDrive> open(int number) override { return watched(inner_.open(number)); }
    std::unique_ptr<OpenDrive> openPath(const std::string& path) override { return watched(inner_.openPath(path)); }
    std::string devicePath(int number) const override { return inner_.devicePath(number); }

private:
    std::unique_ptr<OpenDrive> watched(std::unique_ptr<OpenDrive> drive) {
        // A number without a drive stays null and is no open, so opens counts the drives really
        // handed out.
        if (!drive) return nullptr;
        ++watch_.opens;
        return std::make_unique<WatchedDrive>(std::move(drive), watch_);
    }
    DriveBackend& inner_;
    DriveWatch& watch_;
};

// A header that passes the first check, so that the update asks the controller.
std::vector<uint8_t> ImageOfAnotherVariant() {
    std::vector<uint8_t> bytes(firmware_image::kHeaderSize);
    // The identifier's bytes lie at the offsets listed in kIdentifierBytes, matched by index;
    // apart from them and the variant the header stays zero.
    for (size_t i = 0; i < std::size(firmware_image::kIdentifierBytes); ++i)
        bytes[firmware_image::kIdentifierBytes[i]] = firmware_image::kIdentifier[i];
    bytes[firmware_image::kVariant] = 0xFF;
    return bytes;
}

// run gives an int so that bool, count and percentage results fit one table. resultWithoutLock is
// compared when the lock is refused; the test with the lock granted ignores the result.
struct Operation {
    const char* name;
    std::function<int()> run;
    int resultWithoutLock;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// bytes.
void PrintTo(const Operation& c, std::ostream* os) { *os << c.name; }

class DriveLockTest : public EmulatedLibrary, public ::testing::WithParamInterface<Operation> {
protected:
    // The controller is recorded before the watching backend and the lock go in, so the counters
    // show nothing but the operation under test. The mirror's two disks are not presented
    // themselves; the set appears as drive 1.
    void SetUp() override {
        EmulatedLibrary::SetUp();
        emu::DriveSet set = test::SystemDiskAndController();
        set.plugDisk(0, 0, Disk("DISK-0"), emu::kNotPresented);
        set.plugDisk(0, 1, Disk("DISK-1"), emu::kNotPresented);
        emu::RaidSpec mirror = emu::RaidSpec::onPorts(kLevelMirror, {0, 1});
        mirror.driveNumber = 1;
        set.createRaid(0, mirror);
        install(set);
        ASSERT_EQ(EnumerateControllers(nullptr), 1);
        // A new disk, so that change detection asks the controllers again.
        change([](emu::DriveSet& s) { s.addPlainDisk(Disk("NEW"), 2); });
        SetDriveBackend(&watched);
        SetMachineLock(&lock);
    }
    void TearDown() override {
        // The library was given a pointer to this fixture's lock, so it is withdrawn before the
        // fixture is destroyed.
        SetMachineLock(nullptr);
        EmulatedLibrary::TearDown();
    }

    // watch refers to lock and watched to watch, so in this order each is built after, and
    // destroyed before, what it refers to.
    CountingLock lock;
    DriveWatch watch{lock};
    WatchedBackend watched{backend, watch};
};

TEST_P(DriveLockTest, WritesOnlyUnderTheLockTakenOnce) {
    GetParam().run();
    // Without this, an operation that never reached a drive would pass the next check.
    EXPECT_GT(watch.writes, 0);
    EXPECT_EQ(watch.unlockedWrites, 0);
    EXPECT_EQ(lock.acquires, 1);
    EXPECT_EQ(lock.releases, 1);
}

TEST_P(DriveLockTest, TouchesNoDriveWithoutTheLock) {
    lock.grant = false;
    EXPECT_EQ(GetParam().run(), GetParam().resultWithoutLock);
    EXPECT_EQ(watch.opens, 0);
    EXPECT_EQ(watch.writes, 0);
    // A refused lock was never held, so releasing it would be an error of its own.
    EXPECT_EQ(lock.releases, 0);
    EXPECT_EQ(Library().controllerCount, 1) << "the recorded controllers stay";
}

// The last value is the result when the lock is refused. EnumerateControllers still gives the
// recorded count of 1, and DetectHardwareChange gives 0 although drive 2 is new, as no drive may
// be opened to find out.
INSTANTIATE_TEST_SUITE_P(
    Operations, DriveLockTest,
    ::testing::Values(
        Operation{"EnumerateControllers", [] { return EnumerateControllers(nullptr); }, 1},
        Operation{"DetectHardwareChange", [] { return int{DetectHardwareChange()}; }, 0},
        Operation{"GetControllerInfo",
                  [] {
                      CONTROLLER_INFO info{};
                      return int{GetControllerInfo(0, &info)};
                  },
                  0},
        Operation{"GetSmartData",
                  [] {
                      SMART_DATA smart{};
                      return int{GetSmartData(0, 0, &smart)};
                  },
                  0},
        Operation{"GetRebuildPercent", [] { return GetRebuildPercent(0, 0); }, -1},
        Operation{"GetDiskMbrs",
                  [] {
                      DISK_MBR_ENTRY out[kPortCount];
                      return GetDiskMbrs(0, out);
                  },
                  0},
        Operation{"UpdateFirmware",
                  [] {
                      const std::vector<uint8_t> image = ImageOfAnotherVariant();
                      return UpdateFirmware(0, 0, static_cast<int32_t>(image.size()), image.data());
                  },
                  kUpdateNoAnswer}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace corvan
