// The stop word: a scan, a change detection or an event poll in progress
// ends at the next drive or exchange, puts back every sector it borrowed,
// leaves the tables as they were and reports failure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "emulated_library.h"
#include "events.h"
#include "scan.h"

namespace corvan {
namespace {

using test::Disk;
using test::EmulatedLibrary;
using test::LayoutSet;
using test::PlainDiskContents;

// Sets the stop word when the `stopAt`-th drive opens (counting from 1),
// as a close request that comes while the library works on that drive.
class StoppingBackend : public test::ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;

    int stopAt = 0;  // 0: never
    int opens = 0;

private:
    std::unique_ptr<OpenDrive> opened(std::unique_ptr<OpenDrive> drive) override {
        if (drive && ++opens == stopAt) SetLibraryStop(true);
        return drive;
    }
};

// Drives 0-6: plain disks and two controllers, at drives 1 and 3.
constexpr const char* kLayout = "PAPBPPP";
constexpr int kDrives = 7;

// A disk plugged into controller 1 is presented as drive 7: the drives changed.
void PlugIntoTheSecondController(emu::DriveSet& s) { s.plugDisk(1, 1, Disk("B-NEW"), kDrives); }

struct StopCase {
    const char* name;
    std::function<void(emu::DriveSet&)> change;  // before the operation; may be null
    std::function<bool()> operation;             // true: it reported failure
    int stopAt;
    int expectedOpens;     // no drive opens after the one in progress
    bool tablesAsBefore;   // controllers and drive table
    std::function<bool()> resultWithoutStop;  // what the same call gives once the word is withdrawn
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

bool ScanFails() { return EnumerateControllers(nullptr) == -1; }
bool ScanFindsBoth() { return EnumerateControllers(nullptr) == 2; }
bool DetectionReportsNothing() { return !DetectHardwareChange(); }
bool DetectionFindsTheChange() { return DetectHardwareChange(); }

// Enumerating 7 drives opens each in pass 1 (1-7) and pass 2 (8-14), then
// each controller's drive twice (15-18). A change detection over 8 drives
// opens each for IDENTIFY (1-8), then each to ask for its id (9-16).
const StopCase kCases[] = {
    {"ScanInPassOne", nullptr, ScanFails, 2, 2, true, ScanFindsBoth},
    {"ScanInPassTwo", nullptr, ScanFails, 9, 9, true, ScanFindsBoth},
    {"ScanInTheSnapshotReads", nullptr, ScanFails, 15, 16, true, ScanFindsBoth},
    {"ChangeDetectionWhileIdentifying", PlugIntoTheSecondController, DetectionReportsNothing, 3, 3, true,
     DetectionFindsTheChange},
    {"ChangeDetectionWhileAskingTheDrives", PlugIntoTheSecondController, DetectionReportsNothing, 10, 10, false,
     DetectionFindsTheChange},
};

class StopWord : public EmulatedLibrary, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override {
        EmulatedLibrary::SetUp();
        install(LayoutSet(kLayout));
        ASSERT_EQ(EnumerateControllers(nullptr), 2);
        Library().changedFlag = 1;  // as after a change of the drives: the next scan reads them all
    }
};

TEST_P(StopWord, EndsAtTheNextDriveWithEverythingAsBefore) {
    const StopCase& c = GetParam();
    if (c.change) change(c.change);
    const auto disksBefore = PlainDiskContents(now());
    const LibraryState tablesBefore = Library();
    StoppingBackend stopping(backend);
    stopping.stopAt = c.stopAt;
    SetDriveBackend(&stopping);

    EXPECT_TRUE(c.operation());
    EXPECT_EQ(stopping.opens, c.expectedOpens);
    EXPECT_EQ(PlainDiskContents(now()), disksBefore);
    EXPECT_EQ(Library().changedFlag, 1);  // the change still waits for its scan
    if (c.tablesAsBefore) {
        const LibraryState& lib = Library();
        EXPECT_EQ(lib.controllerCount, tablesBefore.controllerCount);
        EXPECT_EQ(std::memcmp(lib.slots, tablesBefore.slots, sizeof lib.slots), 0);
        EXPECT_EQ(std::memcmp(lib.currentInfo, tablesBefore.currentInfo, sizeof lib.currentInfo), 0);
        EXPECT_EQ(std::memcmp(lib.previousInfo, tablesBefore.previousInfo, sizeof lib.previousInfo), 0);
        EXPECT_EQ(std::memcmp(lib.currentDrives, tablesBefore.currentDrives, sizeof lib.currentDrives), 0);
    }

    SetLibraryStop(false);
    EXPECT_TRUE(c.resultWithoutStop());
    EXPECT_EQ(PlainDiskContents(now()), disksBefore);
}

INSTANTIATE_TEST_SUITE_P(Operations, StopWord, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The poll of a controller that does not answer wakes it up with a guarded
// exchange; after a stop it sends nothing more than the status request in
// progress.
class PollStop : public EmulatedLibrary {};

TEST_F(PollStop, NoWakeUpAfterTheStatusRequestInProgress) {
    install(LayoutSet("PA"));
    ASSERT_EQ(EnumerateControllers(nullptr), 1);
    emu::DriveFaults silent;
    silent.answerOnRead = 0;
    change([&](emu::DriveSet& s) { s.setFaults(1, silent); });
    StoppingBackend stopping(backend);
    stopping.stopAt = 1;
    SetDriveBackend(&stopping);
    backend.resetCounters();
    int32_t kind = 0;

    EXPECT_FALSE(PollControllerEvents(0, &kind));
    EXPECT_EQ(backend.counters(1).writes, 1);  // the status request alone

    SetLibraryStop(false);
    backend.resetCounters();
    EXPECT_FALSE(PollControllerEvents(0, &kind));
    // Without the stop: the wake-up and the request again. The sector held our
    // own request, which is not written back.
    EXPECT_EQ(backend.counters(1).writes, 6);
}

}  // namespace
}  // namespace corvan
