// Drive scan, controller identification and change detection.
#include "scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "controller_access.h"
#include "drive_lock.h"
#include "library_state.h"
#include "queries.h"
#include "transport.h"

namespace corvan {

using namespace wire;

namespace {

constexpr uint8_t kDriveHeadMaster = 0xA0;
constexpr size_t kIdentifyModel = 54;   // words 27-46
constexpr size_t kIdentifySerial = 20;  // words 10-19
constexpr size_t kModelSize = 40;
constexpr size_t kSerialSize = 20;

template <size_t N>
void copyPath(char (&to)[N], const std::string& path) {
    std::memset(to, 0, N);
    std::memcpy(to, path.data(), std::min(path.size(), N - 1));
}

// Opens drives 0-15 one after the other and hands each that opens to `use`;
// each is closed before the next opens. False when a stop request ended the
// round before the last drive.
template <typename Use>
bool forEachDrive(Use&& use) {
    for (int number = 0; number < kMaxDrives; ++number) {
        if (LibraryStopRequested()) return false;
        if (std::unique_ptr<OpenDrive> drive = OpenPhysicalDrive(number)) use(drive.get(), number);
    }
    return true;
}

// The model in reading order up to the first word of two blanks.
void modelInReadingOrder(const uint8_t* words, uint8_t out[kModelSize]) {
    for (size_t at = 0; at < kModelSize; at += 2) {
        const uint8_t first = words[at + 1];
        const uint8_t second = words[at];
        if (first == ' ' && second == ' ') break;
        out[at] = first;
        out[at + 1] = second;
    }
}

// --- Drive tables --------------------------------------------------------------------

// IDENTIFY of an open drive into a drive-table entry, which stays all zero
// (flag 0) when IDENTIFY fails. The path is the opened drive's own: asked by
// number, the system may already name another drive.
void identifyInto(DRIVE_ENTRY& entry, OpenDrive* drive) {
    std::memset(&entry, 0, sizeof entry);
    uint8_t identity[kDriveIdentitySize];
    if (!IdentifyDrive(drive, identity)) return;
    copyPath(entry.devicePath, drive->devicePath());
    std::memcpy(entry.model, identity, kModelSize);
    std::memcpy(entry.serial, identity + kModelSize, kSerialSize);
    entry.identified = 1;
}

bool sameDrive(const DRIVE_ENTRY& a, const DRIVE_ENTRY& b) {
    return std::memcmp(a.model, b.model, kModelSize) == 0 && std::memcmp(a.serial, b.serial, kSerialSize) == 0 &&
           std::strncmp(a.devicePath, b.devicePath, sizeof a.devicePath) == 0;
}

// Reads the fresh drive table and makes it the current one; true when a
// drive differs from what the current table held. A stop request leaves the
// current table as it was and reports no change.
bool drivesChanged(LibraryState& lib) {
    std::memset(lib.freshDrives, 0, sizeof lib.freshDrives);
    if (!forEachDrive([&](OpenDrive* drive, int number) { identifyInto(lib.freshDrives[number], drive); }))
        return false;
    bool changed = false;
    for (int d = 0; d < kMaxDrives && !changed; ++d) {
        const DRIVE_ENTRY& now = lib.freshDrives[d];
        const DRIVE_ENTRY& before = lib.currentDrives[d];
        changed = (now.identified == 1 || before.identified == 1) && !sameDrive(now, before);
    }
    std::memcpy(lib.currentDrives, lib.freshDrives, sizeof lib.currentDrives);
    return changed;
}

// --- Giving ids ----------------------------------------------------------------------

int indexOfId(const LibraryState& lib, uint16_t id) {
    for (int i = 0; i < lib.controllerCount; ++i)
        if (lib.currentInfo[i].controllerId == id) return i;
    return -1;
}

// Controller i is reached through the open drive `number` from now on;
// its identity is what every later command checks first.
void reachThrough(LibraryState& lib, int i, OpenDrive* drive, int number, uint32_t sector) {
    CONTROLLER_SLOT& slot = lib.slots[i];
    slot.commandSector = sector;
    copyPath(slot.devicePath, drive->devicePath());
    copyPath(lib.currentInfo[i].devicePath, drive->devicePath());
    slot.identityKnown = IdentifyDrive(drive, slot.driveIdentity) ? 1 : 0;
    lib.controllerDrives[i] |= static_cast<uint16_t>(1u << number);
}

void recordController(LibraryState& lib, uint16_t id, OpenDrive* drive, int number, uint32_t sector) {
    const int i = lib.controllerCount++;
    lib.slots[i].controllerIndex = static_cast<uint32_t>(i);
    lib.currentInfo[i].controllerId = id;
    lib.currentInfo[i].marker = kSnapshotMarker;
    reachThrough(lib, i, drive, number, sector);
    ++lib.nextId;
}

uint16_t idToGive(LibraryState& lib) {
    if (!lib.reuseFlag) return lib.nextId;
    lib.reuseFlag = 0;
    return lib.reuseId;
}

// Whether drive `number` leads to a controller, inside its guarded exchange:
// a controller without an id gets one; a further drive of a controller seen
// earlier in this pass becomes the drive through which it is reached.
void identifyController(LibraryState& lib, OpenDrive* drive, int number, uint32_t sector) {
    std::array<uint8_t, kReplyPayloadSize> status{};
    if (!GetStatusBlock(drive, sector, status.data())) return;
    const uint16_t id = getU16(status.data() + kStatusControllerId);
    if (id != 0) {
        if (const int known = indexOfId(lib, id); known >= 0)
            reachThrough(lib, known, drive, number, sector);
        else if (lib.controllerCount < kMaxControllers)
            recordController(lib, id, drive, number, sector);
        return;
    }
    if (lib.controllerCount >= kMaxControllers) return;
    const uint16_t given = idToGive(lib);
    if (SetControllerId(drive, sector, given)) recordController(lib, given, drive, number, sector);
}

// False when a stop request cut the scan short.
bool scanDrives(LibraryState& lib) {
    lib.controllerCount = 0;
    // Pass 1: no controller keeps an id from before.
    const bool cleared = forEachDrive([](OpenDrive* drive, int) {
        GuardedExchange(drive, [&](uint32_t sector) { SetControllerId(drive, sector, 0); });
    });
    if (!cleared) return false;
    // Pass 2: identify the drives (first scan only) and give ids.
    const bool firstScan = lib.scanCounter == 0;
    if (firstScan) {
        std::memset(lib.currentDrives, 0, sizeof lib.currentDrives);
        std::memset(lib.freshDrives, 0, sizeof lib.freshDrives);
    }
    const bool identified = forEachDrive([&](OpenDrive* drive, int number) {
        if (firstScan) identifyInto(lib.currentDrives[number], drive);
        GuardedExchange(drive, [&](uint32_t sector) { identifyController(lib, drive, number, sector); });
    });
    if (!identified) return false;
    lib.changedFlag = 0;
    return true;
}

// --- Snapshots -----------------------------------------------------------------------

// What the scan before this one knew: to find each controller's own
// previous snapshot again when the controllers come back in another order,
// and to put the tables back when a stop request cuts the scan short.
struct EarlierPicture {
    int32_t controllerCount = 0;
    CONTROLLER_INFO previousInfo[kMaxControllers];
    uint16_t controllerDrives[kMaxControllers];
    CONTROLLER_INFO currentInfo[kMaxControllers];
    CONTROLLER_SLOT slots[kMaxControllers];
    DRIVE_ENTRY currentDrives[kMaxDrives];
};

// The tables a scan rebuilds, from one holder to the other.
template <typename To, typename From>
void copyScanTables(To& to, const From& from) {
    to.controllerCount = from.controllerCount;
    std::memcpy(to.previousInfo, from.previousInfo, sizeof to.previousInfo);
    std::memcpy(to.controllerDrives, from.controllerDrives, sizeof to.controllerDrives);
    std::memcpy(to.currentInfo, from.currentInfo, sizeof to.currentInfo);
    std::memcpy(to.slots, from.slots, sizeof to.slots);
    std::memcpy(to.currentDrives, from.currentDrives, sizeof to.currentDrives);
}

EarlierPicture rememberEarlierPicture(const LibraryState& lib) {
    EarlierPicture earlier;
    copyScanTables(earlier, lib);
    return earlier;
}

// After a scan cut short: the tables as before it, and a new scan wanted.
void putBack(LibraryState& lib, const EarlierPicture& earlier) {
    copyScanTables(lib, earlier);
    lib.changedFlag = 1;
}

bool hasDisk(const DISK_PORT& port) { return port.state == kPortSingleDisk || port.state == kPortRaidMember; }

bool sameDisk(const DISK_PORT& a, const DISK_PORT& b) {
    return hasDisk(a) && hasDisk(b) && std::memcmp(a.model, b.model, sizeof a.model) == 0 &&
           std::memcmp(a.serial, b.serial, sizeof a.serial) == 0;
}

int sharedDisks(const CONTROLLER_INFO& a, const CONTROLLER_INFO& b) {
    int shared = 0;
    for (const DISK_PORT& p : a.ports)
        for (const DISK_PORT& q : b.ports) shared += sameDisk(p, q) ? 1 : 0;
    return shared;
}

// Ids are given anew by every scan, so a controller is recognised by the
// disks on its ports (drive numbers can pass to another controller). Only
// when its snapshot could not be read is it recognised by the drives it
// answered through. Null when the controller is new to us.
const CONTROLLER_INFO* ownEarlierSnapshot(const EarlierPicture& earlier, const LibraryState& lib, int i) {
    const CONTROLLER_INFO& current = lib.currentInfo[i];
    if (CountDisks(&current, nullptr) == 0) {
        for (int k = 0; k < earlier.controllerCount; ++k)
            if (earlier.controllerDrives[k] & lib.controllerDrives[i]) return &earlier.previousInfo[k];
        return nullptr;
    }
    const CONTROLLER_INFO* best = nullptr;
    int bestShared = 0;
    for (int k = 0; k < earlier.controllerCount; ++k) {
        const int shared = sharedDisks(earlier.previousInfo[k], current);
        if (shared > bestShared) {
            best = &earlier.previousInfo[k];
            bestShared = shared;
        }
    }
    return best;
}

bool clearEventsOf(const LibraryState& lib, int i) {
    std::unique_ptr<OpenDrive> drive = OpenControllerDrive(lib.slots[i]);
    return drive && ClearEvents(drive.get(), lib.slots[i].commandSector);
}

// Whether controller i has disk or RAID changes waiting. One that does not
// answer counts as having them: it keeps the snapshot that its events will
// be computed against once it answers again.
bool hasPendingEvents(const LibraryState& lib, int i) {
    std::unique_ptr<OpenDrive> drive = OpenControllerDrive(lib.slots[i]);
    if (!drive) return true;
    std::array<uint8_t, kReplyPayloadSize> status{};
    if (!GetStatusBlock(drive.get(), lib.slots[i].commandSector, status.data())) return true;
    return HasChangeEvents(status.data());
}

// Reads every controller's snapshot and starts its previous snapshot: equal
// to the current one, except for a controller with pending events, which
// keeps its own. False when a stop request cut it short.
bool refreshSnapshots(LibraryState& lib, const EarlierPicture& earlier) {
    const bool firstScan = lib.scanCounter == 0;
    std::memset(lib.previousInfo, 0, sizeof lib.previousInfo);
    for (int i = 0; i < lib.controllerCount; ++i) {
        if (LibraryStopRequested()) return false;
        CONTROLLER_INFO& current = lib.currentInfo[i];
        GetControllerInfo(i, &current);
        const CONTROLLER_INFO* base = &current;
        if (firstScan) {
            // What happened before the program started is no event.
            if (!clearEventsOf(lib, i)) continue;
        } else if (hasPendingEvents(lib, i)) {
            if (const CONTROLLER_INFO* own = ownEarlierSnapshot(earlier, lib, i)) base = own;
        }
        CONTROLLER_INFO& previous = lib.previousInfo[i];
        previous = *base;
        previous.controllerId = current.controllerId;
        std::memcpy(previous.devicePath, current.devicePath, sizeof previous.devicePath);
    }
    return true;
}

// --- Change detection ----------------------------------------------------------------

struct Answer {
    std::string devicePath;  // of the drive that answered
    uint16_t id;
    uint32_t sector;
};

struct Answers {
    std::array<Answer, kMaxDrives> list{};
    int count = 0;
    bool complete = true;  // false when a stop request ended the round early
};

// Asks every drive for its controller id.
Answers askAllDrives() {
    Answers answers;
    answers.complete = forEachDrive([&](OpenDrive* drive, int) {
        GuardedExchange(drive, [&](uint32_t sector) {
            std::array<uint8_t, kReplyPayloadSize> status{};
            if (!GetStatusBlock(drive, sector, status.data()) || answers.count == kMaxDrives) return;
            answers.list[answers.count++] = {drive->devicePath(), getU16(status.data() + kStatusControllerId),
                                             sector};
        });
    });
    return answers;
}

// Whether the drive at the slot's path was still the one recorded when the
// drives were identified just now.
bool recordedDriveStillThere(const LibraryState& lib, const CONTROLLER_SLOT& slot) {
    for (const DRIVE_ENTRY& entry : lib.currentDrives)
        if (entry.identified && std::strncmp(entry.devicePath, slot.devicePath, sizeof entry.devicePath) == 0)
            return slot.identityKnown && std::memcmp(entry.model, slot.driveIdentity, kModelSize) == 0 &&
                   std::memcmp(entry.serial, slot.driveIdentity + kModelSize, kSerialSize) == 0;
    return false;
}

// Whether controller i still answers where it is recorded: through the drive
// at its device path, at its command sector. A drive that merely opens there
// may be another disk by now, whose sectors must not take our frames.
bool answersWhereRecorded(const LibraryState& lib, const Answers& answers, int i) {
    const CONTROLLER_SLOT& slot = lib.slots[i];
    if (!recordedDriveStillThere(lib, slot)) return false;
    for (int a = 0; a < answers.count; ++a) {
        const Answer& answer = answers.list[a];
        if (answer.id == lib.currentInfo[i].controllerId && answer.sector == slot.commandSector &&
            answer.devicePath == slot.devicePath)
            return true;
    }
    return false;
}

// Whether the controllers differ from those recorded, so that a new
// enumeration is needed. With two or more recorded every answer differs
// from one of them.
bool controllersDiffer(const LibraryState& lib, const Answers& answers) {
    if (answers.count == 0 || lib.controllerCount == 0) return true;
    for (int a = 0; a < answers.count; ++a) {
        const uint16_t id = answers.list[a].id;
        if (id == 0) return true;
        for (int i = 0; i < lib.controllerCount; ++i)
            if (lib.currentInfo[i].controllerId != id) return true;
    }
    for (int i = 0; i < lib.controllerCount; ++i)
        if (!answersWhereRecorded(lib, answers, i)) return true;
    return false;
}

}  // namespace

bool HasChangeEvents(const uint8_t status[500]) {
    const uint8_t* flags = status + kStatusEventFlags;
    return (flags[0] & 0x3F) != 0 || (flags[4] & 0x1F) != 0;
}

bool SmartIdentifyIoctl(OpenDrive* drive, SMART_IN_PARAMS* in, uint8_t command, uint8_t driveNumber, uint8_t* out,
                        size_t outSize, uint32_t* bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    if (!drive || !in || !out) return false;
    in->registers.command = command;
    in->driveNumber = driveNumber;
    if (!drive->smartReceive(*in, out, outSize)) return false;
    if (bytesReturned) *bytesReturned = static_cast<uint32_t>(outSize);
    return true;
}

bool IdentifyDrive(OpenDrive* drive, uint8_t out[kDriveIdentitySize]) {
    if (!out) return false;
    SMART_IN_PARAMS in{};
    in.bufferSize = kIdentifyDataSize;
    in.registers.sectorCount = 1;
    in.registers.driveHead = kDriveHeadMaster;
    std::array<uint8_t, kSmartOutSize> reply{};
    if (!SmartIdentifyIoctl(drive, &in, kAtaIdentifyDevice, 0, reply.data(), reply.size(), nullptr)) return false;
    const uint8_t* identify = reply.data() + kSmartOutHeaderSize;
    std::memset(out, 0, kDriveIdentitySize);
    modelInReadingOrder(identify + kIdentifyModel, out);
    std::memcpy(out + kModelSize, identify + kIdentifySerial, kSerialSize);
    return true;
}

std::unique_ptr<OpenDrive> OpenControllerDrive(const CONTROLLER_SLOT& slot) {
    if (!slot.identityKnown) return nullptr;
    std::unique_ptr<OpenDrive> drive = OpenDevicePath(slot.devicePath);
    uint8_t identity[kDriveIdentitySize];
    if (!drive || !IdentifyDrive(drive.get(), identity)) return nullptr;
    if (std::memcmp(identity, slot.driveIdentity, sizeof identity) != 0) return nullptr;
    return drive;
}

int32_t EnumerateControllers(CONTROLLER_INFO out[kMaxControllers]) {
    LibraryState& lib = Library();
    // Without the lock the scan can't run: the tables stay as they were.
    const DriveLock lock;
    if (!lock.held()) {
        if (out) std::memcpy(out, lib.currentInfo, sizeof lib.currentInfo);
        return lib.controllerCount;
    }
    const EarlierPicture earlier = rememberEarlierPicture(lib);
    std::memset(lib.currentInfo, 0, sizeof lib.currentInfo);
    std::memset(lib.slots, 0, sizeof lib.slots);
    std::memset(lib.controllerDrives, 0, sizeof lib.controllerDrives);
    BuildCrcTable();
    // The drives are scanned on every call: the recorded controllers are
    // gone at this point, and only a scan brings them back.
    const bool scanned = scanDrives(lib);
    if (scanned) std::memcpy(lib.freshDrives, lib.currentDrives, sizeof lib.freshDrives);
    if (!scanned || !refreshSnapshots(lib, earlier)) {
        putBack(lib, earlier);
        if (out) std::memcpy(out, lib.currentInfo, sizeof lib.currentInfo);
        return -1;
    }
    if (out) std::memcpy(out, lib.currentInfo, sizeof lib.currentInfo);
    ++lib.scanCounter;
    return lib.controllerCount;
}

bool DetectHardwareChange() {
    LibraryState& lib = Library();
    const DriveLock lock;
    if (!lock.held()) return false;  // nothing learnt; the next cycle asks again
    if (lib.scanCounter != 0 && drivesChanged(lib)) lib.changedFlag = 1;
    ++lib.scanCounter;
    if (!lib.changedFlag) return false;
    const Answers answers = askAllDrives();
    if (!answers.complete) return false;  // stopped: the flag stays for the next call
    if (controllersDiffer(lib, answers)) return true;
    lib.changedFlag = 0;
    return false;
}

}  // namespace corvan
