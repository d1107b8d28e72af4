// Controller, port, RAID, status and SMART queries, and the facts computed
// from a snapshot.
#include "queries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "controller_access.h"
#include "drive_access.h"
#include "drive_lock.h"
#include "library_state.h"
#include "transport.h"

namespace corvan {

using namespace wire;

namespace {

// ListFreeDisks compares against this with <=, so a disk with exactly 32 units (1024 MiB) free is
// left out and one with 33 is listed.
constexpr uint32_t kOneGigabyte = 32;  // in 32 MiB units
constexpr uint32_t kSummaryDividend = 0x149970;  // 1350000

bool validPort(int port) { return port >= 0 && port < kPortCount; }
bool validRaidSlot(int slot) { return slot >= 0 && slot < kRaidSlotCount; }

// GetControllerStatus and GetControllerSummary both fetch through here. The array type fixes the
// buffer at kReplyPayloadSize bytes, so a caller cannot pass a shorter one.
bool readStatusBlock(int controller, std::array<uint8_t, kReplyPayloadSize>& status) {
    return WithController(controller,
                          [&](OpenDrive* drive, uint32_t sector) { return GetStatusBlock(drive, sector, status.data()); });
}

// --- Wire entries to records ---------------------------------------------------

void portFromWire(const uint8_t* e, DISK_PORT& port) {
    // Texts are copied as raw bytes, as many as the record field holds, and no terminator is
    // added; readers must stop at the field size.
    std::memcpy(port.model, e, sizeof port.model);
    std::memcpy(port.serial, e + 40, sizeof port.serial);
    port.backupSupport = getU16(e + 76) & 1;
    port.capacity = getU32(e + 60);
    port.remainingSectors = getU16(e + 78);
    port.state = e[72];
    port.attribute = e[74];
    // Bytes 65-67 describe the first membership and 69-71 the second. They are taken over
    // unchecked; IsMembershipLive tests their ranges before using them as indexes.
    port.firstFlag = e[65];
    port.firstRaidSlot = e[66];
    port.firstMemberIndex = e[67];
    port.secondFlag = e[69];
    port.secondRaidSlot = e[70];
    port.secondMemberIndex = e[71];
}

// The port and membership slot copied here are the member's link back to its disk, which
// IsMembershipLive compares with what the port entry says.
void memberFromWire(const uint8_t* w, RAID_MEMBER& member) {
    member.present = w[0];
    member.attribute = w[4];
    member.membershipSlot = w[6];
    member.port = w[7];
    member.offset = getU32(w + 8);
    member.size = getU32(w + 12);
}

constexpr uint16_t kBackupFlag = 0x0001;
constexpr uint16_t kBackupRunning = 0x00A0;  // with state Rebuilding: a backup in progress

void raidFromWire(const uint8_t* e, RAID_PORT& raid) {
    const uint16_t flags = getU16(e + 90);
    std::memcpy(raid.name, e + 4, sizeof raid.name);
    std::memcpy(raid.serial, e + 44, sizeof raid.serial);
    raid.backup = (flags & kBackupFlag) ? 1 : 0;
    raid.size = getU32(e + 64);
    raid.existence = e[68];
    // Both bits of kBackupRunning must be set: with e[70] at kRaidRebuilding, flags 0x00A1 give
    // kRaidBackup, while 0x0081 leaves the state at kRaidRebuilding.
    raid.state = (e[70] == kRaidRebuilding && (flags & kBackupRunning) == kBackupRunning) ? uint8_t{kRaidBackup} : e[70];
    raid.level = e[84];
    std::memcpy(raid.password, e + 124, sizeof raid.password);
    raid.attribute = e[92];
    raid.rebuildSlot = e[93];
    raid.rebuildPosition = getU32(e + 96);
    // A set never has more members than the record holds.
    raid.memberCount = std::min<uint8_t>(e[85], kPortCount);
    // Every member record is converted, whatever memberCount says, so entries at or beyond
    // memberCount hold whatever the controller sent and must not be read as members.
    for (int j = 0; j < kPortCount; ++j) memberFromWire(e + kRaidMembersOffset + kRaidMemberRecordSize * j, raid.members[j]);
}

void statusFromWire(const uint8_t* p, CONTROLLER_STATUS& status) {
    // The clearing is needed because featureFlags is built up with |= below.
    std::memset(&status, 0, sizeof status);
    status.statusWord = getU16(p + 2);
    // Bit 1 wins over bit 0: p[1] = 0x03 gives mode 2, 0x01 gives 1, and neither bit gives 0.
    status.mode = (p[1] & 0x02) ? 2 : (p[1] & 0x01) ? 1 : 0;
    status.firstStatusByte = p[0];
    const uint32_t features = getU32(p + 4);
    // Gathers scattered feature bits into adjacent ones: the bit at featureBits[k] becomes bit k.
    // Features 0x0810 (bits 4 and 11) give featureFlags 0x21 (bits 0 and 5), so reordering the
    // list changes the meaning of the result.
    constexpr std::array<int, 7> featureBits = {4, 5, 6, 7, 8, 11, 12};
    for (size_t k = 0; k < featureBits.size(); ++k)
        if (features & (1u << featureBits[k])) status.featureFlags |= static_cast<uint8_t>(1u << k);
    // This byte comes from the library's shared state, not from the status block p, so it depends
    // on what was last recorded there.
    status.lastReplyByte = Library().lastReplyByte;
    std::memcpy(status.firstText, p + 20, sizeof status.firstText);
    std::memcpy(status.secondText, p + 52, sizeof status.secondText);
}

// SMART blocks: a 2-byte revision, then 30 entries of 12 bytes.
constexpr size_t kSmartBlockSize = 362;
constexpr size_t kSmartBlockInReply = 16;  // after the eight taskfile registers
constexpr uint8_t kSmartReadData = 0xD0;
constexpr uint8_t kSmartReadThresholds = 0xD1;

// Data and thresholds are paired by position, not by attribute id: for i = 1 the data entry starts
// at byte 14 and its threshold is byte 15 of the other block. Both blocks must therefore list the
// attributes in the same order.
void smartFromBlocks(const uint8_t* d, const uint8_t* t, SMART_DATA& smart) {
    for (int i = 0; i < kSmartAttributeCount; ++i) {
        const uint8_t* entry = d + 2 + 12 * i;
        SMART_ATTRIBUTE& a = smart.attributes[i];
        a.id = entry[0];
        a.flags = getU16(entry + 1);
        a.current = entry[3];
        a.worst = entry[4];
        a.threshold = t[3 + 12 * i];
        std::memcpy(a.raw, entry + 5, sizeof a.raw);
    }
}

// Reads one SMART block of the disk on `port` through the ATA pass-through.
bool readSmartBlock(OpenDrive* drive, uint32_t sector, int port, uint8_t features, uint8_t block[kSmartBlockSize]) {
    // Zero-filled, so the registers not set below (data, sector count, LBA low) go out as 0.
    std::array<uint8_t, kAtaBufferSize> buffer{};
    // Taskfile registers, uint16 each: data, features, sector count, LBA
    // low, LBA mid, LBA high, device, command.
    putU16(buffer.data() + 2, features);
    // SMART commands require the signature 0x4F in LBA mid and 0xC2 in LBA high; a drive rejects
    // the command without it.
    putU16(buffer.data() + 8, 0x4F);
    putU16(buffer.data() + 10, 0xC2);
    putU16(buffer.data() + 12, 0xA0);
    putU16(buffer.data() + 14, 0xB0);  // SMART
    // The same buffer carries the registers out and the reply back. On failure `block` is left
    // untouched.
    if (!AtaPassThrough(drive, sector, buffer.data(), static_cast<uint8_t>(port), 2, 0, 200)) return false;
    std::memcpy(block, buffer.data() + kSmartBlockInReply, kSmartBlockSize);
    return true;
}

// The membership fields of a port: first (which 0) or second (1).
struct Membership {
    uint8_t flag;
    uint8_t raidSlot;
    uint8_t memberIndex;
};
// Any `which` other than 0 selects the second membership, so callers must rule out other values
// first, as IsMembershipLive does.
Membership membershipOf(const DISK_PORT& port, int which) {
    if (which == 0) return {port.firstFlag, port.firstRaidSlot, port.firstMemberIndex};
    return {port.secondFlag, port.secondRaidSlot, port.secondMemberIndex};
}

}  // namespace

// --- Reading a controller --------------------------------------------------------

bool GetControllerInfo(int controller, CONTROLLER_INFO* out) {
    if (!out || !ValidControllerIndex(controller)) return false;
    // The header is ours, not the controller's; take it first, since `out`
    // may be the very table entry it comes from.
    const CONTROLLER_INFO& recorded = Library().currentInfo[controller];
    const uint16_t id = recorded.controllerId;
    char path[sizeof recorded.devicePath];
    std::memcpy(path, recorded.devicePath, sizeof path);

    // Replies are collected in local buffers and converted only after every read succeeded, so
    // `out` never holds part of a snapshot.
    std::array<uint8_t, kPortTableSize> ports{};
    std::array<std::array<uint8_t, kRaidEntrySize>, kRaidSlotCount> raids{};
    const bool read = WithController(controller, [&](OpenDrive* drive, uint32_t sector) {
        if (!GetPortTable(drive, sector, ports.data())) return false;
        // One request per RAID slot; the first that fails ends the reading and makes the whole
        // snapshot count as unread.
        for (int r = 0; r < kRaidSlotCount; ++r)
            if (!GetRaidEntry(drive, sector, static_cast<uint8_t>(r), raids[r].data())) return false;
        return true;
    });

    // The header is filled in even when reading failed, with ports and RAID slots all zero.
    // refreshSnapshots ignores the return value and works on with such a record, so this must stay
    // ahead of the `read` test.
    std::memset(out, 0, sizeof *out);
    out->controllerId = id;
    out->marker = kSnapshotMarker;
    std::memcpy(out->devicePath, path, sizeof path);
    if (!read) return false;
    for (int p = 0; p < kPortCount; ++p) portFromWire(ports.data() + kPortEntrySize * p, out->ports[p]);
    for (int r = 0; r < kRaidSlotCount; ++r) raidFromWire(raids[r].data(), out->raids[r]);
    return true;
}

// The port table comes as a whole, so all ports are read and one entry is picked out. `out` is
// written only on success.
bool GetPortInfo(int controller, int port, DISK_PORT* out) {
    if (!out || !validPort(port)) return false;
    std::array<uint8_t, kPortTableSize> ports{};
    if (!WithController(controller, [&](OpenDrive* drive, uint32_t sector) {
            return GetPortTable(drive, sector, ports.data());
        }))
        return false;
    portFromWire(ports.data() + kPortEntrySize * port, *out);
    return true;
}

bool GetRaidInfo(int controller, int raidSlot, RAID_PORT* out) {
    if (!out || !validRaidSlot(raidSlot)) return false;
    std::array<uint8_t, kRaidEntrySize> entry{};
    if (!WithController(controller, [&](OpenDrive* drive, uint32_t sector) {
            return GetRaidEntry(drive, sector, static_cast<uint8_t>(raidSlot), entry.data());
        }))
        return false;
    raidFromWire(entry.data(), *out);
    return true;
}

bool GetControllerStatus(int controller, CONTROLLER_STATUS* out) {
    std::array<uint8_t, kReplyPayloadSize> status{};
    if (!out || !readStatusBlock(controller, status)) return false;
    statusFromWire(status.data(), *out);
    return true;
}

// Both blocks are read in one WithController call, and a failed data read skips the thresholds.
// `out` is written only when both have arrived.
bool GetSmartData(int controller, int port, SMART_DATA* out) {
    if (!out || !validPort(port)) return false;
    std::array<uint8_t, kSmartBlockSize> data{};
    std::array<uint8_t, kSmartBlockSize> thresholds{};
    if (!WithController(controller, [&](OpenDrive* drive, uint32_t sector) {
            return readSmartBlock(drive, sector, port, kSmartReadData, data.data()) &&
                   readSmartBlock(drive, sector, port, kSmartReadThresholds, thresholds.data());
        }))
        return false;
    smartFromBlocks(data.data(), thresholds.data(), *out);
    return true;
}

// Works on the given block alone, without a drive. `out` must not be null; GetControllerSummary
// checks that before calling.
void ControllerSummaryFromBlock(const uint8_t status[500], CONTROLLER_SUMMARY* out) {
    const uint8_t* p = status;
    std::memset(out, 0, sizeof *out);
    // Zero in byte 84 leaves the whole record zero, `constant` included, so `present` has to be
    // tested before the other fields are used.
    if (p[84] == 0) return;
    const uint32_t unit = getU32(p + 86);
    // One byte times the upper four bits of the next, times the unit: bytes 8 and 0x40 with unit
    // 64 give 8 * 4 * 64 = 2048. The arithmetic is 32-bit unsigned and wraps on overflow.
    auto product = [&](size_t at) { return p[at] * static_cast<uint32_t>(p[at + 1] >> 4) * unit; };
    out->present = 1;
    // Keeps bits 4-6 of the byte: 0x5C gives 5.
    out->bits = (p[85] >> 4) & 0x07;
    out->value = p[94];
    out->constant = 14;
    out->firstProduct = product(106);
    out->secondProduct = product(110);
    out->thirdProduct = product(114);
    // 2 << (p[117] - 1) is only defined for shift counts 0-31.
    const int shift = p[117] - 1;
    // With p[117] = 3 and p[118] = 4 the shift is 2, the divisor 8 * 4 = 32 and the quotient
    // 1350000 / 32 = 42187. A p[117] of 0, a p[118] of 0 or a shift of 31, which pushes the only
    // bit out, gives divisor 0, and the next line then yields 0 instead of dividing.
    const uint32_t divisor = (shift >= 0 && shift <= 31) ? (2u << shift) * p[118] : 0;
    out->quotient = divisor ? kSummaryDividend / divisor : 0;
}

bool GetControllerSummary(int controller, CONTROLLER_SUMMARY* out) {
    std::array<uint8_t, kReplyPayloadSize> status{};
    if (!out || !readStatusBlock(controller, status)) return false;
    ControllerSummaryFromBlock(status.data(), out);
    return true;
}

// Reads the RAID entry anew on each call, so the result is current and not taken from a snapshot.
// A failed read, no rebuild and an unusable size or position all give the same -1.
int32_t GetRebuildPercent(int controller, int raidSlot) {
    RAID_PORT raid{};
    if (!GetRaidInfo(controller, raidSlot, &raid)) return -1;
    if (raid.rebuildSlot == kNoRebuild) return -1;
    uint32_t size = raid.size;
    // A four-disk Mirror rebuilds one half of its striped pairs.
    if (raid.level == kLevelMirror && raid.memberCount == 4) size /= 2;
    if (size == 0) return -1;
    // A position past the end of the set is no progress that can be shown;
    // 64-bit, so that a large position cannot wrap.
    if (raid.rebuildPosition > size) return -1;
    // Rounds down, so 100 appears only when the position equals the size. For a four-disk Mirror
    // of 60000 units, size is 30000 here and position 7500 gives 25.
    return static_cast<int32_t>(uint64_t{raid.rebuildPosition} * 100u / size);
}

// --- Facts of a snapshot -----------------------------------------------------------

int32_t CountDisks(const CONTROLLER_INFO* info, uint8_t ports[5]) {
    // `ports` may be null when only the number is wanted. Otherwise the first `count` entries are
    // written and the rest keep their old contents.
    if (!info) return 0;
    int32_t count = 0;
    for (int p = 0; p < kPortCount; ++p) {
        const uint8_t state = info->ports[p].state;
        if (state != kPortSingleDisk && state != kPortRaidMember) continue;
        if (ports) ports[count] = static_cast<uint8_t>(p);
        ++count;
    }
    return count;
}

bool IsRaidSet(const RAID_PORT& raid) { return raid.existence == kSlotRaidSet && raid.memberCount > 1; }

int32_t CountRaids(const CONTROLLER_INFO* info, uint8_t raidSlots[5]) {
    if (!info) return 0;
    int32_t count = 0;
    for (int r = 0; r < kRaidSlotCount; ++r) {
        if (!IsRaidSet(info->raids[r])) continue;
        // As in CountDisks, entries beyond the returned count are not written.
        if (raidSlots) raidSlots[count] = static_cast<uint8_t>(r);
        ++count;
    }
    return count;
}

// A membership counts only when both sides agree. If port 2's first membership names slot 1 and
// member 0, then raids[1] must be a RAID set and its member 0 must name port 2 and membership slot
// 0. A leftover reference on one side alone is thus ignored.
bool IsMembershipLive(const CONTROLLER_INFO& info, int port, int which, RAID_MEMBER* member, uint8_t* raidSlot,
                      uint8_t* memberIndex) {
    if (!validPort(port) || (which != 0 && which != 1)) return false;
    const Membership m = membershipOf(info.ports[port], which);
    if (!m.flag || !validRaidSlot(m.raidSlot)) return false;
    const RAID_PORT& raid = info.raids[m.raidSlot];
    // The limit is applied again here because `info` comes from the caller and its memberCount may
    // exceed the members array.
    if (!IsRaidSet(raid) || m.memberIndex >= std::min<uint8_t>(raid.memberCount, kPortCount)) return false;
    const RAID_MEMBER entry = raid.members[m.memberIndex];
    if (entry.port != port || entry.membershipSlot != which) return false;
    // Outputs are written only after the last check, so on false they keep what the caller put
    // there.
    if (member) *member = entry;
    if (raidSlot) *raidSlot = m.raidSlot;
    if (memberIndex) *memberIndex = m.memberIndex;
    return true;
}

uint32_t FreeCapacity(const CONTROLLER_INFO* info, int port, uint8_t* flags, uint32_t sizes[2], uint32_t offsets[2],
                      uint8_t raidSlots[2], uint8_t memberIndexes[2]) {
    // All outputs are cleared before the first return, so callers read zeros even for a null
    // snapshot or a bad port.
    if (flags) *flags = 0;
    for (int k = 0; k < 2; ++k) {
        if (sizes) sizes[k] = 0;
        if (offsets) offsets[k] = 0;
        if (raidSlots) raidSlots[k] = 0;
        if (memberIndexes) memberIndexes[k] = 0;
    }
    if (!info || !validPort(port)) return 0;
    const DISK_PORT& disk = info->ports[port];
    // A single disk is free in full; its membership fields are not looked at, and flags stay 0.
    if (disk.state == kPortSingleDisk) return disk.capacity;
    if (disk.state != kPortRaidMember) return 0;

    // Each live membership is taken off in turn: capacity 1000 with members of 300 and 500 leaves
    // 200, and with 300 and 800 leaves 0.
    uint32_t free = disk.capacity;
    for (int which = 0; which < 2; ++which) {
        RAID_MEMBER member{};
        uint8_t slot = 0;
        uint8_t index = 0;
        // A membership that is not live takes no space and leaves its output position zero.
        if (!IsMembershipLive(*info, port, which, &member, &slot, &index)) continue;
        // `which` 0 sets bit value 1 and `which` 1 sets 2, matching kFirstMembership and
        // kSecondMembership.
        if (flags) *flags |= static_cast<uint8_t>(1u << which);
        if (sizes) sizes[which] = member.size;
        if (offsets) offsets[which] = member.offset;
        if (raidSlots) raidSlots[which] = slot;
        if (memberIndexes) memberIndexes[which] = index;
        // Memberships larger than the disk leave nothing, not a wrapped-around count.
        free = member.size < free ? free - member.size : 0;
    }
    return free;
}

// While this returns false, ListFreeDisks offers only disks without a live membership.
bool AllowDualMembership() { return false; }

int32_t ListFreeDisks(const CONTROLLER_INFO* info, FREE_DISK_LIST* list) {
    if (list) std::memset(list, 0, sizeof *list);
    if (!info) return 0;
    const bool dual = AllowDualMembership();
    int32_t count = 0;
    for (int p = 0; p < kPortCount; ++p) {
        const uint8_t state = info->ports[p].state;
        if (state != kPortSingleDisk && state != kPortRaidMember) continue;
        uint8_t flags = 0;
        const uint32_t free = FreeCapacity(info, p, &flags, nullptr, nullptr, nullptr, nullptr);
        // With dual membership, flags below 3 mean that at least one of the two places is free.
        // Without it no live membership is allowed, yet a port in state kPortRaidMember still
        // qualifies when neither of its memberships is live.
        const bool usable = dual ? flags < (kFirstMembership | kSecondMembership) : flags == 0;
        if (free <= kOneGigabyte || !usable) continue;
        // The list is filled without gaps, so entry k is not port k; the port number has to be
        // read from `ports`. A null list still gives the count.
        if (list) {
            list->ports[count] = static_cast<uint8_t>(p);
            list->membershipFlags[count] = flags;
            list->freeCapacity[count] = free;
        }
        ++count;
    }
    return count;
}

void SwapBytePairs(const char in[40], char out[40]) {
    for (int i = 0; i < 40; i += 2) {
        // Both bytes are read before either is written, which is what lets `in` and `out` be the
        // same buffer. A second call restores the original order.
        const char first = in[i];
        const char second = in[i + 1];
        out[i] = second;
        out[i + 1] = first;
    }
}

}  // namespace corvan
