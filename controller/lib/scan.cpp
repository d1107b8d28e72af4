// Drive scan, controller identification and change detection.
#include "scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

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

std::string drivePath(int number) {
    const DriveBackend* backend = CurrentDriveBackend();
    return backend ? backend->devicePath(number) : std::string();
}

template <size_t N>
void copyPath(char (&to)[N], const std::string& path) {
    std::memset(to, 0, N);
    std::memcpy(to, path.data(), std::min(path.size(), N - 1));
}

// Opens drives 0-15 one after the other and hands each that opens to `use`;
// each is closed before the next opens.
template <typename Use>
void forEachDrive(Use&& use) {
    for (int number = 0; number < kMaxDrives; ++number)
        if (std::unique_ptr<OpenDrive> drive = OpenPhysicalDrive(number)) use(drive.get(), number);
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

// IDENTIFY of drive `number` into a drive-table entry, which stays all zero
// (flag 0) when IDENTIFY fails.
void identifyInto(DRIVE_ENTRY& entry, OpenDrive* drive, int number) {
    std::memset(&entry, 0, sizeof entry);
    uint8_t identity[kDriveIdentitySize];
    if (!IdentifyDrive(drive, identity)) return;
    copyPath(entry.devicePath, drivePath(number));
    std::memcpy(entry.model, identity, kModelSize);
    std::memcpy(entry.serial, identity + kModelSize, kSerialSize);
    entry.identified = 1;
}

bool sameDrive(const DRIVE_ENTRY& a, const DRIVE_ENTRY& b) {
    return std::memcmp(a.model, b.model, kModelSize) == 0 && std::memcmp(a.serial, b.serial, kSerialSize) == 0 &&
           std::strncmp(a.devicePath, b.devicePath, sizeof a.devicePath) == 0;
}

// Reads the fresh drive table and makes it the current one; true when a
// drive differs from what the current table held.
bool drivesChanged(LibraryState& lib) {
    std::memset(lib.freshDrives, 0, sizeof lib.freshDrives);
    forEachDrive([&](OpenDrive* drive, int number) { identifyInto(lib.freshDrives[number], drive, number); });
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

// Controller i is reached through drive `number` from now on.
void reachThrough(LibraryState& lib, int i, int number, uint32_t sector) {
    const std::string path = drivePath(number);
    lib.slots[i].commandSector = sector;
    copyPath(lib.slots[i].devicePath, path);
    copyPath(lib.currentInfo[i].devicePath, path);
    lib.controllerDrives[i] |= static_cast<uint16_t>(1u << number);
}

void recordController(LibraryState& lib, uint16_t id, int number, uint32_t sector) {
    const int i = lib.controllerCount++;
    lib.slots[i].controllerIndex = static_cast<uint32_t>(i);
    lib.currentInfo[i].controllerId = id;
    lib.currentInfo[i].marker = kSnapshotMarker;
    reachThrough(lib, i, number, sector);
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
            reachThrough(lib, known, number, sector);
        else if (lib.controllerCount < kMaxControllers)
            recordController(lib, id, number, sector);
        return;
    }
    if (lib.controllerCount >= kMaxControllers) return;
    const uint16_t given = idToGive(lib);
    if (SetControllerId(drive, sector, given)) recordController(lib, given, number, sector);
}

void scanDrives(LibraryState& lib) {
    lib.controllerCount = 0;
    // Pass 1: no controller keeps an id from before.
    forEachDrive([](OpenDrive* drive, int) {
        GuardedExchange(drive, [&](uint32_t sector) { SetControllerId(drive, sector, 0); });
    });
    // Pass 2: identify the drives (first scan only) and give ids.
    const bool firstScan = lib.scanCounter == 0;
    if (firstScan) {
        std::memset(lib.currentDrives, 0, sizeof lib.currentDrives);
        std::memset(lib.freshDrives, 0, sizeof lib.freshDrives);
    }
    forEachDrive([&](OpenDrive* drive, int number) {
        if (firstScan) identifyInto(lib.currentDrives[number], drive, number);
        GuardedExchange(drive, [&](uint32_t sector) { identifyController(lib, drive, number, sector); });
    });
    lib.changedFlag = 0;
}

// --- Snapshots -----------------------------------------------------------------------

// What the scan before this one knew, to find each controller's own
// previous snapshot again when the controllers come back in another order.
struct EarlierPicture {
    int32_t count = 0;
    CONTROLLER_INFO previous[kMaxControllers];
    uint16_t drives[kMaxControllers];
};

EarlierPicture rememberEarlierPicture(const LibraryState& lib) {
    EarlierPicture earlier;
    earlier.count = lib.controllerCount;
    std::memcpy(earlier.previous, lib.previousInfo, sizeof earlier.previous);
    std::memcpy(earlier.drives, lib.controllerDrives, sizeof earlier.drives);
    return earlier;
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
        for (int k = 0; k < earlier.count; ++k)
            if (earlier.drives[k] & lib.controllerDrives[i]) return &earlier.previous[k];
        return nullptr;
    }
    const CONTROLLER_INFO* best = nullptr;
    int bestShared = 0;
    for (int k = 0; k < earlier.count; ++k) {
        const int shared = sharedDisks(earlier.previous[k], current);
        if (shared > bestShared) {
            best = &earlier.previous[k];
            bestShared = shared;
        }
    }
    return best;
}

bool clearEventsOf(const LibraryState& lib, int i) {
    std::unique_ptr<OpenDrive> drive = OpenDevicePath(lib.slots[i].devicePath);
    return drive && ClearEvents(drive.get(), lib.slots[i].commandSector);
}

// Whether controller i has disk or RAID changes waiting. One that does not
// answer counts as having them: it keeps the snapshot that its events will
// be computed against once it answers again.
bool hasPendingEvents(const LibraryState& lib, int i) {
    std::unique_ptr<OpenDrive> drive = OpenDevicePath(lib.slots[i].devicePath);
    if (!drive) return true;
    std::array<uint8_t, kReplyPayloadSize> status{};
    if (!GetStatusBlock(drive.get(), lib.slots[i].commandSector, status.data())) return true;
    return HasChangeEvents(status.data());
}

// Reads every controller's snapshot and starts its previous snapshot: equal
// to the current one, except for a controller with pending events, which
// keeps its own.
void refreshSnapshots(LibraryState& lib, const EarlierPicture& earlier) {
    const bool firstScan = lib.scanCounter == 0;
    std::memset(lib.previousInfo, 0, sizeof lib.previousInfo);
    for (int i = 0; i < lib.controllerCount; ++i) {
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
}

// --- Change detection ----------------------------------------------------------------

struct Answer {
    int drive;
    uint16_t id;
    uint32_t sector;
};

struct Answers {
    std::array<Answer, kMaxDrives> list{};
    int count = 0;
};

// Asks every drive for its controller id.
Answers askAllDrives() {
    Answers answers;
    forEachDrive([&](OpenDrive* drive, int number) {
        GuardedExchange(drive, [&](uint32_t sector) {
            std::array<uint8_t, kReplyPayloadSize> status{};
            if (!GetStatusBlock(drive, sector, status.data()) || answers.count == kMaxDrives) return;
            answers.list[answers.count++] = {number, getU16(status.data() + kStatusControllerId), sector};
        });
    });
    return answers;
}

// Whether controller i still answers where it is recorded: through the drive
// at its device path, at its command sector. A drive that merely opens there
// may be another disk by now, whose sectors must not take our frames.
bool answersWhereRecorded(const LibraryState& lib, const Answers& answers, int i) {
    const CONTROLLER_SLOT& slot = lib.slots[i];
    for (int a = 0; a < answers.count; ++a) {
        const Answer& answer = answers.list[a];
        if (answer.id == lib.currentInfo[i].controllerId && answer.sector == slot.commandSector &&
            drivePath(answer.drive) == slot.devicePath)
            return true;
    }
    return false;
}

// Whether the controllers differ from those recorded, so that a new
// enumeration is needed. With two or more recorded every answer differs
// from one of them.
bool controllersDiffer(const LibraryState& lib) {
    const Answers answers = askAllDrives();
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
    scanDrives(lib);
    std::memcpy(lib.freshDrives, lib.currentDrives, sizeof lib.freshDrives);
    refreshSnapshots(lib, earlier);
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
    if (controllersDiffer(lib)) return true;
    lib.changedFlag = 0;
    return false;
}

}  // namespace corvan
