// The model's read-only questions about controller records, and the
// selection key that the main window and the pages pass to one another.
#include "sync_locker.h"
#include <charconv>
#include <cstring>

#include "ostrel_raid_api.h"
#include "sysdisk.h"

using namespace corvan;

namespace {

enum KeyByte { kKind = 0, kController = 1, kRaid = 2, kMember = 3, kMembershipSlot = 4, kPort = 5, kKeyLength = 6 };

// Key bytes are unsigned; a missing byte reads as 0.
uint8_t keyByte(const SelectionKey& key, int index) {
    // A key may arrive shorter than six bytes, so the size is checked first. The cast to unsigned
    // matters because a plain char may be signed: a byte of 0xFF would otherwise widen to -1 and
    // slip past upper-bound checks.
    return index < key.size() ? static_cast<uint8_t>(key.at(index)) : 0;
}

void setKeyByte(SelectionKey& key, int index, uint8_t value) {
    // Grows the key just far enough for the index: writing byte 4 of a two-byte key appends three
    // zeros, which makes its size five. Bytes already present are kept.
    if (key.size() <= index)
        key.append(index + 1 - key.size(), '\0');
    key[index] = static_cast<char>(value);
}

// Both ends are included, so a range such as kRaid to kPort covers bytes 2 to 5 and depends on the
// numeric order of KeyByte.
void setKeyBytes(SelectionKey& key, int from, int to, uint8_t value) {
    for (int i = from; i <= to; ++i)
        setKeyByte(key, i, value);
}

bool portInState(const CONTROLLER_INFO& info, uint8_t port, uint8_t state) {
    // The bound is tested before the array is read, because the port number comes straight from a
    // key byte and can hold any value up to 255.
    return port < kPortCount && info.ports[port].state == state;
}

// A member key asks for present byte 1; the disk of a one-member entry only
// for a non-zero one, which is what the tree shows it by.
bool memberPresent(const RAID_PORT& raid, uint8_t member, bool presentByteOne) {
    if (member >= kPortCount)
        return false;
    const uint8_t present = raid.members[member].present;
    return presentByteOne ? present == 1 : present != 0;
}

// Turns a fixed-width field, which need not end in a zero byte, into a trimmed string. At most 40
// bytes are taken, so the 41st byte of the buffer stays zero. Cutting at the first zero byte comes
// after the swap, since swapping can move that byte. With swapping, "BADC" becomes "ABCD", and
// "BADCE" also gives "ABCD" because its last byte is dropped.
void fromSectorText(const char field[], QString& out, uint8_t length, bool swapPairs) {
    char buffer[41] = {};
    const uint8_t taken = std::min<uint8_t>(length, 40);
    std::memcpy(buffer, field, taken);
    if (swapPairs) {
        for (int k = 0; k + 1 < taken; k += 2)
            std::swap(buffer[k], buffer[k + 1]);
        if (taken % 2)
            buffer[taken - 1] = '\0';  // the last byte of an odd length has no pair
    }
    out = QString::fromLatin1(buffer, static_cast<qsizetype>(qstrnlen(buffer, taken))).trimmed();
}

}  // namespace

// --- Selection -------------------------------------------------------------------------

void COstrelRaidAPI::fallBackToController(SelectionKey& key) {
    setKeyByte(key, kKind, kSelectController);
    setKeyBytes(key, kRaid, kPort, kNone);
    m_currentRaid = kNone;
}

// Checks a RAID, member or single-member-disk key against the record and, when it still fits,
// stores its slot in m_currentRaid. On false neither the key nor m_currentRaid has been changed,
// so normaliseSelection can fall back from a known state. The caller must hold m_recordMutex, as
// info refers to a live record.
bool COstrelRaidAPI::acceptRaidSelection(SelectionKey& key, const CONTROLLER_INFO& info) {
    const uint8_t kind = keyByte(key, kKind);
    const uint8_t r = keyByte(key, kRaid);
    if (r >= kRaidSlotCount)
        return false;
    const RAID_PORT& raid = info.raids[r];
    const uint8_t member = keyByte(key, kMember);
    if (IsRaidSet(raid)) {
        if (kind == kSelectRaid) {
            setKeyBytes(key, kMember, kPort, kNone);
            m_currentRaid = r;
            return true;
        }
        // The membership slot must match as well as the member index. A key kept from before a
        // change can name a member that is present again but through another slot of its disk, and
        // such a key is refused.
        if (kind == kSelectMember && memberPresent(raid, member, true) &&
            raid.members[member].membershipSlot == keyByte(key, kMembershipSlot)) {
            setKeyByte(key, kPort, kNone);
            m_currentRaid = r;
            return true;
        }
        return false;
    }
    // This kind is accepted only for a slot that is not a RAID set, and the port in the key must
    // itself be in the RAID member state. The key is left whole, port included.
    if (raid.existence == kSlotSingleMember && kind == kSelectSingleMemberDisk && memberPresent(raid, member, false) &&
        portInState(info, keyByte(key, kPort), kPortRaidMember)) {
        m_currentRaid = r;
        return true;
    }
    return false;
}

// Makes a key name something that exists in the current records, and moves m_currentController and
// m_currentRaid to match. The lock spans the checks and the updates, so the records cannot change
// between them under the same lock. A short key is first padded to six bytes, so every later step
// can rely on its length.
void COstrelRaidAPI::normaliseSelection(SelectionKey& key) {
    RecordLocker locker(m_recordMutex);
    if (key.size() < kKeyLength)
        key.append(kKeyLength - key.size(), '\0');
    const uint8_t kind = keyByte(key, kKind);

    // With nothing selected, the first RAID set of controller 0 is chosen; if slots 0 and 1 are
    // empty and slot 2 holds a set, the key names slot 2. Without controllers or sets it becomes a
    // controller key for controller 0.
    if (kind == kSelectNothing) {
        m_currentController = 0;
        setKeyByte(key, kController, 0);
        if (m_count > 0) {
            for (uint8_t j = 0; j < kRaidSlotCount; ++j) {
                if (IsRaidSet(m_records[0].info.raids[j])) {
                    m_currentRaid = j;
                    setKeyByte(key, kKind, kSelectRaid);
                    setKeyByte(key, kRaid, j);
                    setKeyBytes(key, kMember, kPort, kNone);
                    return;
                }
            }
        }
        fallBackToController(key);
        return;
    }

    const uint8_t c = keyByte(key, kController);
    // This also covers an empty record list: with m_count 0 every controller byte fails here, so
    // no record is read below.
    if (c >= m_count) {
        m_currentController = 0;
        setKeyByte(key, kController, 0);
        fallBackToController(key);
        return;
    }
    m_currentController = c;
    const CONTROLLER_INFO& info = m_records[c].info;

    if (kind == kSelectController) {
        fallBackToController(key);
        return;
    }
    if (kind == kSelectSingleDisk) {
        // The port byte survives, as it identifies the disk; only the RAID, member and membership
        // bytes are blanked. A port that is no longer a single disk turns the key into a
        // controller key.
        if (portInState(info, keyByte(key, kPort), kPortSingleDisk)) {
            setKeyBytes(key, kRaid, kMembershipSlot, kNone);
            m_currentRaid = kNone;
        } else {
            fallBackToController(key);
        }
        return;
    }
    if (!acceptRaidSelection(key, info))
        fallBackToController(key);
}

// Walks the listed RAIDs in order and returns at the first one whose state decides the result, so
// later entries are then not looked at. An entry that decides nothing is passed over.
int32_t COstrelRaidAPI::trayStateIndex(const CONTROLLER_RECORD& record) const {
    enum { kAllWell = 0, kBroken = 1, kPort0Missing = 2, kPort1Missing = 3, kRebuilding = 4, kNoDisk = 5 };
    RAID_LIST raids;
    const int32_t n = listRaids(record.info, &raids);
    if (n == 0)
        return listDisks(record.info, nullptr) == 0 ? kNoDisk : kAllWell;
    for (int32_t i = 0; i < n; ++i) {
        const RAID_PORT& raid = raids.raids[i];
        switch (raid.state) {
        case kRaidNormal:
            return kAllWell;
        case kRaidRebuilding:
        case kRaidBackup:
            return kRebuilding;
        case kRaidBroken:
            return kBroken;
        case kRaidDegrade:
            // Which port is missing can be told only for a two-disk mirror, by finding the member
            // still present. If that one is on port 0, the missing disk belongs to port 1, and the
            // other way round.
            if (raid.level != kLevelMirror || raid.memberCount != 2)
                break;
            for (int m = 0; m < 2; ++m) {
                const RAID_MEMBER& member = raid.members[m];
                if (member.present && member.port <= 1)
                    return member.port == 0 ? kPort1Missing : kPort0Missing;
            }
            break;
        default:
            break;
        }
    }
    return kNoDisk;
}

void COstrelRaidAPI::swappedString(const char field[], QString& out, uint8_t length) {
    fromSectorText(field, out, length, true);
}

void COstrelRaidAPI::plainString(const char field[], QString& out, uint8_t length) {
    fromSectorText(field, out, length, false);
}

// Flag 0 means 32 units to the GB, any other flag 2097152. A value of 100 with flag 0 is 3.125 and
// prints as "3.12 GB"; 976773168 with flag 1 prints as "465.76 GB". The largest 32-bit value needs
// 12 digits and point together, so 32 characters are ample. The return value is the text length.
int32_t COstrelRaidAPI::capacityText(uint8_t unitFlag, uint32_t value, QString& out) {
    const double unitsPerGb = unitFlag == 0 ? 32.0 : 2097152.0;
    // Printed as C's %.2f: exact ties round to even (QString::asprintf rounds
    // them up), and to_chars always writes a decimal point whatever the locale.
    char digits[32];
    const auto printed = std::to_chars(digits, digits + sizeof digits,
                                       static_cast<double>(value) / unitsPerGb, std::chars_format::fixed, 2);
    out = QString::fromLatin1(digits, printed.ptr - digits) + QLatin1String(" GB");
    return static_cast<int32_t>(out.size());
}

// Each output pointer may be null when the caller does not need it. A port out of range gives
// zeros everywhere, since the local copies start at zero and are then written out as usual.
uint32_t COstrelRaidAPI::diskSpaceInRaids(const CONTROLLER_INFO& info, uint8_t port, uint8_t* flags, int32_t sizes[2],
                                          int32_t offsets[2], uint8_t raidSlots[2], uint8_t members[2]) const {
    uint8_t liveFlags = 0;
    uint32_t liveSizes[2] = {};
    uint32_t liveOffsets[2] = {};
    uint8_t liveSlots[2] = {};
    uint8_t liveMembers[2] = {};
    uint32_t free = 0;
    if (port < kPortCount) {
        free = FreeCapacity(&info, port, &liveFlags, liveSizes, liveOffsets, liveSlots, liveMembers);
        if (info.ports[port].state == kPortRaidMember) {
            // Sizes from a controller may add up to more than the disk: no wrap.
            const uint64_t used = uint64_t{liveSizes[0]} + liveSizes[1];
            const uint32_t capacity = info.ports[port].capacity;
            // For a RAID member the free space is computed again from the two sizes. Capacity 1000
            // with sizes 600 and 300 leaves 100; with 600 and 500 the result is 0. The narrowing
            // cast loses nothing, because used is below a 32-bit capacity here.
            free = used >= capacity ? 0 : capacity - static_cast<uint32_t>(used);
        }
    }
    if (flags)
        *flags = liveFlags;
    for (int i = 0; i < 2; ++i) {
        if (sizes)
            sizes[i] = static_cast<int32_t>(liveSizes[i]);
        if (offsets)
            offsets[i] = static_cast<int32_t>(liveOffsets[i]);
        if (raidSlots)
            raidSlots[i] = liveSlots[i];
        if (members)
            members[i] = liveMembers[i];
    }
    return free;
}

// Bit 0 stands for the disk's first membership and bit 1 for its second, so a disk with only the
// second one live gives 2. Unlike in diskSpaceInRaids, flags must not be null.
void COstrelRaidAPI::diskMembershipFlags(const CONTROLLER_INFO& info, uint8_t port, uint8_t* flags) const {
    uint8_t live = 0;
    for (int which = 0; which < 2; ++which)
        if (port < kPortCount && IsMembershipLive(info, port, which))
            live |= static_cast<uint8_t>(1u << which);
    *flags = live;
}

bool COstrelRaidAPI::isCurrentRaidRebuilding() const {
    RecordLocker locker(m_recordMutex);
    // Both indices are checked before use because m_currentRaid holds kNone while no RAID is
    // selected. They are read under the lock that normaliseSelection writes them under, so they
    // form a matching pair.
    if (m_currentRaid >= kRaidSlotCount || m_currentController >= kMaxControllers)
        return false;
    const RAID_PORT& raid = m_records[m_currentController].info.raids[m_currentRaid];
    return (raid.state == kRaidRebuilding || raid.state == kRaidBackup) && raid.rebuildSlot != kNoRebuild;
}

bool COstrelRaidAPI::isBackupPossible(const CONTROLLER_INFO& info) const {
    DISK_LIST disks;
    const int32_t n = listDisks(info, &disks);
    if (n == 0)
        return true;
    if (n == 1)
        return disks.portNumbers[0] <= 1 && disks.ports[0].backupSupport != 0;
    // With two or more disks the first two listed must sit on ports 0 and 1, as source and target
    // in that order. Capacity decides first, and the remaining sectors break a tie: at equal
    // capacity, 10 remaining on the source and 20 on the target gives true.
    if (disks.portNumbers[0] != 0 || disks.portNumbers[1] != 1)
        return false;
    const DISK_PORT& source = disks.ports[0];
    const DISK_PORT& target = disks.ports[1];
    if (!source.backupSupport || !target.backupSupport)
        return false;
    const uint32_t sourceCapacity = source.capacity;
    const uint32_t targetCapacity = target.capacity;
    if (sourceCapacity != targetCapacity)
        return sourceCapacity < targetCapacity;
    return source.remainingSectors <= target.remainingSectors;
}

bool COstrelRaidAPI::isSystemDiskSignature(const uint8_t image[512]) {
    uint8_t signature[4] = {};
    {
        // The lock covers only the library call. involvesSystemDisk already holds it when it calls
        // this, which works because the access lock is recursive.
        AccessLocker locker(m_accessMutex);
        if (!m_library->GetSystemDiskSignature(signature))
            return false;
    }
    // Bytes 440 to 443 of a master boot record hold the disk signature.
    return std::memcmp(image + 440, signature, sizeof signature) == 0;
}

bool COstrelRaidAPI::isSystemDiskGuid(const uint8_t lba1[512]) {
    uint8_t systemGuid[kGuidSize] = {};
    {
        AccessLocker locker(m_accessMutex);
        if (!m_library->GetSystemDiskGuid(systemGuid))
            return false;
    }
    uint8_t guid[kGuidSize] = {};
    // A sector from which GptDiskGuid extracts no GUID counts as no match, and the comparison is
    // then skipped.
    return GptDiskGuid(lba1, guid) && std::memcmp(guid, systemGuid, sizeof guid) == 0;
}

bool COstrelRaidAPI::involvesSystemDisk(int32_t controller, int32_t n, const uint8_t ports[]) {
    AccessLocker locker(m_accessMutex);
    corvan::DISK_MBR_ENTRY entries[kPortCount] = {};
    // The count is capped at the size of entries, so a larger number from the library cannot lead
    // the loop past the array. A negative count means no pass at all.
    const int32_t m = std::min<int32_t>(m_library->GetDiskMbrs(controller, entries), kPortCount);
    for (int32_t e = 0; e < m; ++e) {
        const corvan::DISK_MBR_ENTRY& entry = entries[e];
        // A negative n is treated as an empty list, which keeps the end pointer from falling
        // before the start. Entries for ports that are not listed are skipped without comparing
        // their images.
        const bool listed = std::find(ports, ports + std::max(n, 0), entry.port) != ports + std::max(n, 0);
        if (!listed)
            continue;
        // Each flag bit tells whether its image may be looked at: bit 0 for the one compared by
        // signature, bit 1 for the one compared by GUID. One match on one listed disk is enough.
        if (((entry.flags & 1) && isSystemDiskSignature(entry.firstImage)) ||
            ((entry.flags & 2) && isSystemDiskGuid(entry.secondImage)))
            return true;
    }
    return false;
}
