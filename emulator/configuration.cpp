/*
 * Carries out the firmware commands that name RAID sets, change a set's properties and write a new
 * configuration. Names arrive ahead of the configuration and wait in pendingNames, keyed by port
 * and membership slot, until writeConfiguration uses and clears them. That function decodes the
 * whole block into sets to create and sets to remove, adds the sets that the new ones displace,
 * and only then hands both lists to DriveSet::reconfigure. Malformed input is thrown as Error
 * inside and leaves as a bad-request status.
 */
#include "configuration.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "ata.h"
#include "corvan_wire.h"
#include "firmware.h"

namespace emu::firmware {

using namespace corvan::wire;

namespace {

// CmdSetRaidName: port at 12, membership slot at 13, the name at 16-47.
constexpr size_t kNamePort = kFramePayload;
constexpr size_t kNameMembershipSlot = kFramePayload + 1;
constexpr size_t kNameText = kFramePayload16;
constexpr size_t kNameWidth = 32;

// CmdSetProperty: the property block at 12-87.
constexpr size_t kPropertyBlock = kFramePayload;

// CmdWriteConfig: the block at 16-495.
constexpr size_t kBlock = kFramePayload16;

// Indexed by level value, so the order matters.
const char* const kLevelNames[] = {"Stripe", "Mirror", "JBOD", "RAID 3", "CLONE", "RAID 5", "RAID 10"};

// A text field in ATA order; throws when it holds anything but printable ASCII.
std::string textField(const uint8_t* field, size_t width) {
    // Trailing blanks and zeros are gone before the check, so padding passes, while a zero in the
    // middle of the text throws. A field of padding alone gives an empty string.
    std::string text = ata::getText(field, width);
    if (!std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; }))
        throw Error("a name holds characters other than printable ASCII");
    return text;
}

// One decoded member entry of the block. Bytes 0, 1, 2, 4 and 5 and the 32-bit values at 8 and 12
// are used.
struct MemberEntry {
    uint8_t operation;
    uint8_t raidNumber;
    uint8_t memberIndex;
    uint8_t port;
    uint8_t membershipSlot;
    uint32_t offset;
    uint32_t size;
};

std::vector<MemberEntry> memberEntries(const uint8_t* block) {
    std::vector<MemberEntry> entries;
    for (int k = 0; k < kConfigMemberEntries; ++k) {
        const uint8_t* e = block + kConfigMemberEntrySize * k;
        // Operation 0 marks an unused entry, so used ones may lie anywhere in the block.
        if (e[0] == 0) continue;
        entries.push_back({e[0], e[1], e[2], e[4], e[5], getU32(e + 8), getU32(e + 12)});
    }
    return entries;
}

bool removes(uint8_t op) {
    return op == kOpDelete || op == kOpDeleteKeepData || op == kOpTakeAlong || op == kOpTakeAlongKeepData;
}
bool creates(uint8_t op) { return op == kOpCreate || op == kOpCreateKeepData; }

// The sets that the removal entries name, one per RAID number, found by
// their first member.
std::vector<SetRemoval> removals(const DriveSet& set, int c, const std::vector<MemberEntry>& entries) {
    // The RAID number only groups entries; the slot to remove comes from looking up the member.
    // The first removal entry of a number decides, including whether data is kept, and later ones
    // are skipped. The map returns the removals in order of RAID number.
    std::map<int, SetRemoval> byNumber;
    for (const MemberEntry& e : entries) {
        if (!removes(e.operation) || byNumber.count(e.raidNumber)) continue;
        const int slot = set.slotOfMember(c, e.port, e.membershipSlot);
        if (slot < 0) throw Error("no RAID set has a member on port " + std::to_string(e.port));
        const bool keep = e.operation == kOpDeleteKeepData || e.operation == kOpTakeAlongKeepData;
        byNumber[e.raidNumber] = SetRemoval{slot, keep};
    }
    std::vector<SetRemoval> list;
    for (const auto& [number, removal] : byNumber) {
        // Different RAID numbers can lead to the same slot, for example when 0 and 3 each name a
        // member of the set in slot 2. That is refused rather than removed twice.
        const bool twice = std::any_of(list.begin(), list.end(), [&](const SetRemoval& r) { return r.slot == removal.slot; });
        if (twice) throw Error("a RAID set is named twice");
        list.push_back(removal);
    }
    return list;
}

// The name sent for the set whose member 0 is (port, membership slot), or
// one of the firmware's own.
std::string nameFor(const Controller& ctl, const RaidSpec& wanted) {
    // There is at least one member, because creation throws on an empty list before it calls this.
    // The members are sorted by then, so the front one has the lowest index.
    const RaidMemberSpec& first = wanted.members.front();
    // Port and membership slot come from the block and have not been checked yet, so they are
    // tested before they index the array.
    if (first.port < kPortCount && first.membershipSlot < 2) {
        const std::string& sent = ctl.pendingNames[first.port][first.membershipSlot];
        if (!sent.empty()) return sent;
    }
    // A Mirror of four members is named as RAID 10, but its level stays Mirror. A level outside
    // the table gives "RAID Set".
    const bool raid10 = wanted.level == corvan::kLevelMirror && wanted.members.size() == 4;
    const uint8_t level = raid10 ? uint8_t{corvan::kLevelRaid10} : wanted.level;
    return std::string(level < std::size(kLevelNames) ? kLevelNames[level] : "RAID") + " Set";
}

// The set of RAID entry i and its member entries.
SetCreation creation(const Controller& ctl, const uint8_t* raidEntry, int i, const std::vector<MemberEntry>& entries) {
    std::vector<MemberEntry> members;
    for (const MemberEntry& e : entries)
        if (creates(e.operation) && e.raidNumber == i) members.push_back(e);
    // The block may list members in any order. The order after sorting is the one in the new set,
    // and it decides which member's pending name applies.
    std::sort(members.begin(), members.end(),
              [](const MemberEntry& a, const MemberEntry& b) { return a.memberIndex < b.memberIndex; });
    // Byte 2 of the RAID entry is its member count: a count of 2 with three matching entries
    // throws.
    if (members.empty() || members.size() != raidEntry[2]) throw Error("a RAID entry's member count does not match");

    SetCreation made;
    made.wanted.level = raidEntry[1];
    // Whether data is kept is read from the RAID entry; kOpCreate and kOpCreateKeepData are not
    // told apart for it.
    made.wanted.keepData = raidEntry[3] == 1;
    for (const MemberEntry& m : members)
        made.wanted.members.push_back(RaidMemberSpec{m.port, m.membershipSlot, m.offset, m.size, true});
    made.wanted.name = nameFor(ctl, made.wanted);
    std::memcpy(made.password.data(), raidEntry + 24, made.password.size());
    return made;
}

std::vector<SetCreation> creations(const Controller& ctl, const uint8_t* block, const std::vector<MemberEntry>& entries) {
    std::vector<SetCreation> list;
    for (int i = 0; i < kRaidSlotCount; ++i) {
        const uint8_t* raidEntry = block + kConfigRaidEntries + kConfigRaidEntrySize * i;
        if (raidEntry[0] > 1) throw Error("a RAID entry's create byte is neither 0 nor 1");
        if (raidEntry[0] == 1) list.push_back(creation(ctl, raidEntry, i, entries));
    }
    // Checks the other direction: each member to create must belong to a RAID entry that creates a
    // set, or it would be dropped without notice. The RAID number is compared with the slot count
    // before it is used as an offset.
    for (const MemberEntry& e : entries) {
        if (!creates(e.operation) && !removes(e.operation)) throw Error("unknown member operation");
        if (creates(e.operation) &&
            (e.raidNumber >= kRaidSlotCount || block[kConfigRaidEntries + kConfigRaidEntrySize * e.raidNumber] != 1))
            throw Error("a member to create has no RAID entry");
    }
    return list;
}

// Adds the sets whose membership slots the created sets' members take. The
// manager plans a set over disks that other sets hold without deleting
// those: the firmware removes them first, and their data goes with them.
void addDisplacedSets(const Controller& ctl, const std::vector<SetCreation>& made, std::vector<SetRemoval>& list) {
    for (const SetCreation& creation : made)
        for (const RaidMemberSpec& m : creation.wanted.members) {
            if (m.port < 0 || m.port >= kPortCount || m.membershipSlot > 1) continue;  // the creation refuses these
            const Membership& held = ctl.ports[m.port].membership(m.membershipSlot);
            // A free membership slot, or one whose RAID slot holds no set, displaces nothing.
            if (!held.flag || ctl.raids[held.raidSlot].existence != corvan::kSlotRaidSet) continue;
            const bool listed =
                std::any_of(list.begin(), list.end(), [&](const SetRemoval& r) { return r.slot == held.raidSlot; });
            // A set already listed keeps its own choice about its data. One that loses several
            // members is added once.
            if (!listed) list.push_back(SetRemoval{held.raidSlot, false});
        }
}

}  // namespace

uint8_t setRaidName(Controller& ctl, const Sector& frame) {
    const uint8_t port = frame[kNamePort];
    const uint8_t membershipSlot = frame[kNameMembershipSlot];
    if (port >= kPortCount || membershipSlot > 1) return kStatusBadRequest;
    try {
        // The text is checked before the assignment, so a bad name leaves the earlier one in
        // place. An empty name has the same effect as none: nameFor then picks the firmware's own.
        ctl.pendingNames[port][membershipSlot] = textField(frame.data() + kNameText, kNameWidth);
    } catch (const Error&) {
        return kStatusBadRequest;
    }
    return kStatusSuccess;
}

uint8_t setProperty(Controller& ctl, const Sector& frame) {
    const uint8_t* block = frame.data() + kPropertyBlock;
    const uint8_t slot = block[0];
    // The slot is compared with the count first, because it indexes raids in the second test.
    if (slot >= kRaidSlotCount || ctl.raids[slot].existence != corvan::kSlotRaidSet) return kStatusBadRequest;
    RaidSet& set = ctl.raids[slot];
    switch (block[1]) {
    case kPropertyNames:
        try {
            // The first text waits in a local until the second has been checked as well. If either
            // is bad, neither field of the set changes.
            std::string name = textField(block + kPropertyFirstText, kPropertyFirstTextSize);
            set.secondText = textField(block + kPropertySecondText, kPropertySecondTextSize);
            set.name = std::move(name);
        } catch (const Error&) {
            return kStatusBadRequest;
        }
        return kStatusSuccess;
    case kPropertySetupPassword:
        // Copied as raw bytes, without the character check that names get.
        std::memcpy(set.password.data(), block + kPropertyPassword, set.password.size());
        return kStatusSuccess;
    default: return kStatusBadRequest;
    }
}

// Decoding and checking come before reconfigure, so an Error thrown up to that point leaves the
// sets as they were.
uint8_t writeConfiguration(DriveSet& set, int c, const Sector& frame) {
    uint8_t status = kStatusSuccess;
    try {
        const uint8_t* block = frame.data() + kBlock;
        const std::vector<MemberEntry> entries = memberEntries(block);
        const std::vector<SetCreation> made = creations(set.controller(c), block, entries);
        std::vector<SetRemoval> removed = removals(set, c, entries);
        // Needs the finished removal list, so that a set the block already deletes is not added
        // again.
        addDisplacedSets(set.controller(c), made, removed);
        set.reconfigure(c, removed, made);
    } catch (const Error&) {
        status = kStatusBadRequest;  // a block the firmware cannot carry out changes nothing
    }
    // The names waited for this configuration only.
    set.controller(c).pendingNames = {};
    // Runs after a refused block too, as does the clearing of the names: a new attempt has to send
    // them again.
    set.noteChange();
    return status;
}

}  // namespace emu::firmware
