/*
 * Collects LBA 0 and LBA 1 of the drives a recorded controller presents and spreads them over its
 * ports, and reads the identifying bytes of the system's own disk. GetDiskMbrs works in three
 * steps under one drive lock: answersAs picks the drives that reply with the controller's id,
 * noteImages files their sectors under the slots and ports with the same serial, and toEntries
 * turns these notes into entries. The system-disk functions ask the current drive backend instead
 * and take no lock here. On failure the caller's buffer is left as it was.
 */
#include "sysdisk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "corvan_wire.h"
#include "drive_access.h"
#include "drive_lock.h"
#include "library_state.h"
#include "scan.h"
#include "transport.h"

namespace corvan {

using namespace wire;

namespace {

constexpr size_t kSerialSize = 20;
constexpr size_t kModelSize = 40;

constexpr size_t kGptDiskGuidOffset = 56;
// GptDiskGuid compares one byte less than the array's size, which leaves out the terminating NUL.
constexpr char kGptHeaderSignature[] = "EFI PART";

using SectorImage = std::array<uint8_t, kSectorSize>;

// LBA 0 of a drive and, when it read, its LBA 1.
struct DriveImages {
    SectorImage lba0{};
    SectorImage lba1{};
    bool hasLba1 = false;
};

// A drive's images and what they belong to: a RAID slot (or one-member
// entry) or a port.
struct NotedImage {
    DriveImages images;
    bool raidSlot;
    int index;
};

struct NotedImages {
    std::array<NotedImage, kPortCount> list{};
    int count = 0;

    // A drive is noted more than once when its serial matches several slots or ports. Notes past
    // kPortCount are dropped, so the list can't overrun.
    void note(const DriveImages& images, bool raidSlot, int index) {
        if (count < kPortCount) list[count++] = {images, raidSlot, index};
    }
};

bool AllZero(const uint8_t* bytes, size_t length) {
    return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

// Whether the drive answers as controller `id`; a guarded exchange without
// the wake-up steps.
bool answersAs(OpenDrive* drive, uint16_t id) {
    bool ours = false;
    GuardedExchange(
        drive,
        [&](uint32_t sector) {
            std::array<uint8_t, kReplyPayloadSize> status{};
            // The id is looked at after a status block has arrived, so the zeroed buffer can't
            // pass for a controller whose id is 0.
            ours = GetStatusBlock(drive, sector, status.data()) && getU16(status.data() + kStatusControllerId) == id;
        },
        false);
    return ours;
}

// Notes the drive's LBA 0 and LBA 1 for each RAID slot and port of the
// snapshot whose serial is the drive's.
void noteImages(const CONTROLLER_INFO& info, OpenDrive* drive, NotedImages& noted) {
    DriveImages images;
    uint8_t identity[kDriveIdentitySize];
    // The serial ties the drive to a slot or port, so a drive without an identity is left out, as
    // is one whose LBA 0 can't be read. A failed LBA 1 merely clears hasLba1.
    if (!ReadSector(drive, 0, images.lba0.data(), images.lba0.size()) || !IdentifyDrive(drive, identity)) return;
    images.hasLba1 = ReadSector(drive, kSectorSize, images.lba1.data(), images.lba1.size());
    const uint8_t* serial = identity + kModelSize;
    for (int r = 0; r < kRaidSlotCount; ++r)
        if ((info.raids[r].existence & 1) && std::memcmp(info.raids[r].serial, serial, kSerialSize) == 0)
            noted.note(images, true, r);
    for (int p = 0; p < kPortCount; ++p)
        if (info.ports[p].state != kPortEmpty && std::memcmp(info.ports[p].serial, serial, kSerialSize) == 0)
            noted.note(images, false, p);
}

// A RAID set is spread over its members: a mirror with ports 0 and 1 present gives two entries
// with the same images, and with port 1 missing a single entry for port 0.
int32_t toEntries(const CONTROLLER_INFO& info, const NotedImages& noted, DISK_MBR_ENTRY out[kPortCount]) {
    int32_t count = 0;
    auto add = [&](uint8_t port, const DriveImages& images) {
        if (count == kPortCount) return;
        DISK_MBR_ENTRY& entry = out[count++];
        std::memset(&entry, 0, sizeof entry);
        entry.port = port;
        entry.flags = images.hasLba1 ? 3 : 1;
        std::memcpy(entry.firstImage, images.lba0.data(), images.lba0.size());
        if (images.hasLba1) std::memcpy(entry.secondImage, images.lba1.data(), images.lba1.size());
    };
    for (int n = 0; n < noted.count; ++n) {
        const NotedImage& it = noted.list[n];
        if (!it.raidSlot) {
            add(static_cast<uint8_t>(it.index), it.images);
            continue;
        }
        const RAID_PORT& raid = info.raids[it.index];
        // memberCount comes from the controller's snapshot, so it is capped before it bounds an
        // index.
        for (int m = 0; m < std::min<int>(raid.memberCount, kPortCount); ++m)
            if (raid.members[m].present) add(raid.members[m].port, it.images);
    }
    return count;
}

}  // namespace

int32_t GetDiskMbrs(int controller, DISK_MBR_ENTRY out[kPortCount]) {
    LibraryState& lib = Library();
    if (!out || controller < 0 || controller >= lib.controllerCount) return 0;
    // Held until the return, because the exchange in answersAs writes to each drive it asks. When
    // the lock can't be had the result is 0, the same as when no drive matched.
    const DriveLock lock;
    if (!lock.held()) return 0;
    const CONTROLLER_INFO& info = lib.currentInfo[controller];
    NotedImages noted;
    for (int number = 0; number < kMaxDrives; ++number) {
        const std::unique_ptr<OpenDrive> drive = OpenPhysicalDrive(number);
        if (drive && answersAs(drive.get(), info.controllerId)) noteImages(info, drive.get(), noted);
    }
    return toEntries(info, noted, out);
}

bool GetSystemDiskSignature(uint8_t out[4]) {
    DriveBackend* backend = CurrentDriveBackend();
    uint8_t signature[4] = {};
    if (!out || !backend || !backend->systemDiskSignature(signature)) return false;
    if (AllZero(signature, sizeof signature)) return false;
    std::memcpy(out, signature, sizeof signature);
    return true;
}

bool GptDiskGuid(const uint8_t lba1[kSectorSize], uint8_t out[kGuidSize]) {
    if (!lba1 || !out || std::memcmp(lba1, kGptHeaderSignature, sizeof kGptHeaderSignature - 1) != 0) return false;
    const uint8_t* guid = lba1 + kGptDiskGuidOffset;
    if (AllZero(guid, kGuidSize)) return false;
    std::memcpy(out, guid, kGuidSize);
    return true;
}

bool GetSystemDiskGuid(uint8_t out[kGuidSize]) {
    DriveBackend* backend = CurrentDriveBackend();
    SectorImage lba1{};
    return out && backend && backend->systemDiskLba1(lba1.data()) && GptDiskGuid(lba1.data(), out);
}

}  // namespace corvan
