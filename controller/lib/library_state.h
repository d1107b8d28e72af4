// The library's module state, kept together in one place.
//
// The library has no locks of its own: the model object runs every call
// under its one access lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "corvan_records.h"
#include "corvan_wire.h"

namespace corvan {

struct DRIVE_ENTRY {
    char devicePath[128];
    char model[40];           // reading order
    char serial[20];          // ATA order
    uint8_t identified;       // 1 when IDENTIFY succeeded
};

struct CONTROLLER_SLOT {
    uint32_t commandSector;
    uint32_t controllerIndex;
    char devicePath[128];
    // Model (40, reading order) and serial (20, ATA order) of the drive at
    // devicePath when the scan found the controller through it; no frame
    // goes there unless the drive still gives the same.
    uint8_t driveIdentity[60];
    uint8_t identityKnown;  // 0: IDENTIFY failed at the scan, nothing is sent there
};

// A frame as written to a drive: what a reply to it carries.
struct SentFrame {
    uint32_t sequence;
    wire::Command command;
};

struct LibraryState {
    // Transport
    uint32_t sequenceNumber = 1;
    uint32_t signatureWord = 0;
    wire::CrcTable crcTable{};
    int64_t currentSectorOffset = 0;
    uint32_t lastReplyByte = 0;
    uint8_t commitByte = 0;
    std::array<uint8_t, 512> commandSectorBackup{};
    std::array<std::array<uint8_t, 512>, 3> partitionTables{};
    // The last frame written through each drive, by device path: a reply to
    // it that the drive's command sector still shows is ours, not the drive's.
    std::map<std::string, SentFrame> lastFrames;
    // The whole sector last written through each drive, by device path: a
    // plain disk gives it back byte for byte.
    struct WrittenSector {
        int64_t offset;
        std::array<uint8_t, wire::kSectorSize> bytes;
    };
    std::map<std::string, WrittenSector> lastWritten;
    // How many frames each drive answered, by device path: with anything
    // other than our request (a valid reply, an error, another sequence
    // number or target), where a plain disk gives the request back unchanged.
    // A drive that answered one during a guarded exchange is a controller.
    std::map<std::string, uint32_t> answersGiven;

    // Drive scan and controller identification
    DRIVE_ENTRY currentDrives[kMaxDrives]{};
    DRIVE_ENTRY freshDrives[kMaxDrives]{};
    CONTROLLER_SLOT slots[kMaxControllers]{};
    CONTROLLER_INFO currentInfo[kMaxControllers]{};
    CONTROLLER_INFO previousInfo[kMaxControllers]{};
    uint16_t controllerDrives[kMaxControllers]{};  // bit d: drive d answered with the controller's id
    int32_t controllerCount = 0;
    int32_t scanCounter = 0;
    int32_t changedFlag = 0;
    uint16_t nextId = 10;
    uint16_t reuseId = 0;
    uint8_t reuseFlag = 0;
};

// The one instance for the whole program.
LibraryState& Library();

// Back to the state of a freshly started program (tests only).
void ResetLibraryState();

// The stop word: set from another thread when the program is to end. The
// scan, the change detection and the event polling look at it between
// drives and between exchanges, end early with every saved sector written
// back, and report failure. Cleared by ResetLibraryState too.
void SetLibraryStop(bool stop);
bool LibraryStopRequested();

// Sleeping goes through one hook so that tests need not wait.
using SleepHook = void (*)(unsigned milliseconds);
void SetSleepHook(SleepHook hook);  // null restores the real sleep
void LibrarySleep(unsigned milliseconds);

}  // namespace corvan
