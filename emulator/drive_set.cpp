/*
 * Holds the state of an emulated drive set: drive numbers that show a plain disk, a controller's
 * single disk or a RAID set, and the controllers with their ports and RAID slots. Ports, slots and
 * drive numbers refer to each other by index, so a change to one usually has to update the others.
 * The larger operations therefore run inside transaction(), which restores the saved data when a
 * step throws. A set's content lives in the set itself, not on its member disks; it is copied
 * across only when a set is created or deleted with its data kept. Loaded data passes validate()
 * before use, because later code indexes without checking again.
 */
#include "drive_set.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "partition_table.h"

namespace emu {

using namespace corvan;

namespace {

constexpr const char* kPresentedModel = "CORVAN RAID";
constexpr size_t kModelWidth = 40;
constexpr size_t kSerialWidth = 20;
constexpr size_t kNameWidth = 40;
// createRaid copies the password character by character into the set's field, and this limit is
// the only length check ahead of that copy.
constexpr size_t kPasswordWidth = 8;

std::string where(int c, int port) {
    return "port " + std::to_string(port) + " of controller " + std::to_string(c);
}

// Text fields go on the wire and into IDENTIFY data: printable ASCII only.
void checkText(const std::string& text, size_t width, const char* what) {
    if (text.size() > width)
        throw Error(std::string(what) + " \"" + text + "\" is longer than " + std::to_string(width) + " characters");
    if (!std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; }))
        throw Error(std::string("the ") + what + " may hold printable ASCII characters only");
}

// RAID 10 is built as a Mirror of four members: two striped mirror pairs,
// members 0 and 1, and 2 and 3.
bool isRaid10(uint8_t level, size_t memberCount) {
    // The member count matters only for Mirror: a Mirror of two is an ordinary mirror, while a
    // Mirror of four follows the pair rules here, in setSize and in stateWithMissingMembers.
    return level == kLevelRaid10 || (level == kLevelMirror && memberCount == 4);
}
bool isRaid10(const RaidSet& set) { return isRaid10(set.level, set.members.size()); }
// Flipping the lowest bit swaps the members within a pair: 0 and 1 give each other, and so do 2
// and 3.
size_t mirrorPartner(size_t member) { return member ^ 1; }

bool isRedundant(const RaidSet& set) {
    switch (set.level) {
    case kLevelMirror:
    case kLevelClone:
    case kLevelRaid3:
    case kLevelRaid5:
    case kLevelRaid10: return true;
    default: return false;
    }
}

// Also true for a set with an empty member list.
bool allPresent(const RaidSet& set) {
    return std::all_of(set.members.begin(), set.members.end(), [](const RaidMember& m) { return m.present; });
}

// Both parts are needed: the state alone can say Rebuilding while no member is named as the one
// being filled.
bool rebuildRunning(const RaidSet& set) {
    return (set.state == kRaidRebuilding || set.state == kRaidBackup) && set.rebuildSlot != kNoRebuild;
}

// What the rebuild position counts up to: a four-disk Mirror rebuilds one
// half of its striped pairs.
uint64_t rebuildBase(const RaidSet& set) {
    // Four members of 1000 units as a Mirror give a set of 2000 units, and the position counts to
    // 1000. A set whose level is RAID 10 itself counts to its full size.
    return set.level == kLevelMirror && set.members.size() == 4 ? set.size / 2 : set.size;
}

// The set's own capacity from its member size, as the controller computes it.
uint32_t setSize(uint8_t level, uint32_t memberSize, const std::vector<RaidMember>& members) {
    // With members of 1000 units, a Stripe of three gives 3000, RAID 5 of four gives 3000 and a
    // Mirror of four gives 2000. The RAID 10 test has to come before the switch, or a Mirror of
    // four would fall to the default and get 1000.
    const auto n = static_cast<uint32_t>(members.size());
    if (isRaid10(level, n)) return memberSize * (n / 2);
    switch (level) {
    case kLevelStripe: return memberSize * n;
    // JBOD members may differ in size, so their own sizes are added up and memberSize is not used.
    case kLevelJbod: {
        uint32_t sum = 0;
        for (const RaidMember& m : members) sum += m.size;
        return sum;
    }
    case kLevelRaid3:
    case kLevelRaid5: return memberSize * (n - 1);
    default: return memberSize;  // Mirror, CLONE
    }
}

// What a set turns into when a member disk goes missing.
uint8_t stateWithMissingMembers(const RaidSet& set) {
    const auto missing = std::count_if(set.members.begin(), set.members.end(),
                                       [](const RaidMember& m) { return !m.present; });
    if (missing == 0) return kRaidNormal;
    // A pair fails only when both halves are gone. Missing members 0 and 2 leave the set in
    // Degrade, while missing 0 and 1 make it Broken. This must precede the switch, where a Mirror
    // of four would count as Degrade whatever is missing.
    if (isRaid10(set)) {
        for (size_t j = 0; j + 1 < set.members.size(); j += 2)
            if (!set.members[j].present && !set.members[j + 1].present) return kRaidBroken;
        return kRaidDegrade;
    }
    switch (set.level) {
    case kLevelMirror:
    case kLevelClone: return kRaidDegrade;
    case kLevelRaid3:
    // Parity makes up for one missing member; a second one breaks the set.
    case kLevelRaid5: return missing == 1 ? kRaidDegrade : kRaidBroken;
    // Stripe and JBOD keep no second copy, so a single missing member is enough to break them.
    default: return kRaidBroken;
    }
}

// Whether a rebuild goes on after member `lost` (not the one being rebuilt)
// is gone: only a RAID 10 whose other pair lost it, and that still holds.
bool rebuildSurvives(const RaidSet& set, size_t lost) {
    // Expects `lost` to be marked absent already, since the state is worked out from the members.
    // While member 1 is rebuilt, losing member 2 passes because its partner is 3; losing member 0
    // does not, because its partner 1 is the one being filled from it.
    return isRaid10(set) && mirrorPartner(lost) != set.rebuildSlot && stateWithMissingMembers(set) != kRaidBroken;
}

// The media takes what `from` holds, as far as it reaches.
void copyMedia(const SectorMedia& from, SectorMedia& to) {
    // Starting from fresh media of the same size drops the old content, so sectors that `from`
    // does not store cannot show through. `from` and `to` must be different objects, because `to`
    // is replaced before `from` is read.
    to = SectorMedia(to.sectorCount());
    for (const auto& [lba, content] : from.storedSectors())
        if (lba < to.sectorCount()) to.setSector(lba, content);
}

// The codes of a set that the wire carries; `field` names where they stand.
void checkSetCodes(uint8_t level, uint8_t state, uint8_t rebuildSlot, const std::string& field = {}) {
    // The codes are unsigned, so an upper bound is enough. The field prefix is empty for a
    // caller's request and names the place in the data when validate() checks loaded sets.
    if (level > kLevelRaid10) throw Error(field + "RAID level " + std::to_string(level) + " is not between 0 and 6");
    if (state > kRaidBackup) throw Error(field + "RAID state " + std::to_string(state) + " is not between 0 and 5");
    if (rebuildSlot >= kRaidSlotCount && rebuildSlot != kNoRebuild)
        throw Error(field + "a rebuild slot is a member slot 0-4, or 15 for none");
}

int firstFreeSlot(const Controller& ctl) {
    for (int r = 0; r < kRaidSlotCount; ++r)
        if (!ctl.raids[r].used()) return r;
    throw Error("all RAID slots of the controller are in use");
}

}  // namespace

// Decimal gigabytes, rounded down to whole sectors: 1 gigabyte is 1,000,000,000 / 512 = 1,953,125
// sectors.
uint64_t sectorsForGigabytes(uint64_t gigabytes) { return gigabytes * 1000000000ull / kSectorBytes; }

std::vector<SmartAttribute> defaultSmartAttributes() {
    return {
        {0x01, 0x000F, 100, 100, 6, 0},      // raw read error rate
        {0x03, 0x0003, 97, 97, 0, 0},        // spin-up time
        {0x05, 0x0033, 100, 100, 36, 0},     // reallocated sectors
        {0x09, 0x0032, 98, 98, 0, 1234},     // power-on hours
        {0x0C, 0x0032, 100, 100, 20, 42},    // power cycles
        {0xC2, 0x0022, 35, 40, 0, 35},       // temperature
        {0xC5, 0x0012, 100, 100, 0, 0},      // pending sectors
        {0xC7, 0x003E, 200, 200, 0, 0},      // interface CRC errors
    };
}

RaidSpec RaidSpec::onPorts(uint8_t level, const std::vector<int>& ports) {
    RaidSpec wanted;
    wanted.level = level;
    for (int port : ports) wanted.members.push_back(RaidMemberSpec{port});
    return wanted;
}

// Validation runs after the data is in place and throws on a contradiction, so construction fails
// rather than yielding a set with broken references.
DriveSet::DriveSet(DriveSetData data) : data_(std::move(data)) { validate(); }

// Runs `change` against the live data and puts back a full copy if it throws, including the serial
// counter. `change` must return a value, which is why some callers return 0. Calls may nest: a
// failure in an inner one restores its own starting point, then the outer one restores the earlier
// state. References into the controllers taken before a failed change must not be used after it,
// since the rollback replaces the containers.
template <class Change>
auto DriveSet::transaction(Change change) {
    DriveSetData saved = data_;
    try {
        auto result = change();
        noteChange();
        return result;
    } catch (...) {
        data_ = std::move(saved);  // a refused change leaves nothing behind
        throw;
    }
}

// --- Drives -------------------------------------------------------------------

const Drive& DriveSet::drive(int number) const {
    if (number < 0 || number >= kDriveCount)
        throw Error("drive number " + std::to_string(number) + " is not between 0 and 15");
    return data_.drives[number];
}

Drive& DriveSet::drive(int number) {
    // as_const selects the const overload, which does the range check; without it this function
    // would call itself forever. Casting const away is legal because this object is not const.
    return const_cast<Drive&>(std::as_const(*this).drive(number));
}

int DriveSet::nextFreeDrive() const {
    for (int n = 0; n < kDriveCount; ++n)
        if (data_.drives[n].kind == DriveKind::Empty) return n;
    throw Error("all 16 drive numbers are in use");
}

// The two special values are handled before drive(), which would take them for ordinary numbers.
// An explicit number must be in range and empty.
int DriveSet::resolveDrive(int driveNumber) const {
    if (driveNumber == kNotPresented) return kNotPresented;
    if (driveNumber == kNextFreeDrive) return nextFreeDrive();
    if (drive(driveNumber).kind != DriveKind::Empty) throw Error("drive " + std::to_string(driveNumber) + " is in use");
    return driveNumber;
}

int DriveSet::addPlainDisk(const DiskSpec& wanted, int driveNumber) {
    return transaction([&] {
        // A plain disk exists only under a drive number, so a request for no number is treated as
        // one for the next free number.
        const int n = resolveDrive(driveNumber == kNotPresented ? kNextFreeDrive : driveNumber);
        Drive& d = data_.drives[n];
        d.kind = DriveKind::Plain;
        d.plain = makeDisk(wanted);
        d.pending.clear();
        return n;
    });
}

void DriveSet::removePlainDisk(int number) {
    // drive() has checked the range by this point, which the direct index below depends on.
    if (drive(number).kind != DriveKind::Plain) throw Error("drive " + std::to_string(number) + " is no plain disk");
    Drive& d = data_.drives[number];
    d.kind = DriveKind::Empty;
    d.plain = Disk{};
    // Pending sectors lie in front of the media on reads, so leftovers would show through on the
    // next disk under this number. The faults are kept, as they belong to the number.
    d.pending.clear();
    noteChange();
}

// An exchange rather than a one-way move: if `to` is in use, its drive ends up at `from`. Faults
// are not swapped and stay with their number.
void DriveSet::moveDrive(int from, int to) {
    Drive& a = drive(from);
    Drive& b = drive(to);
    std::swap(a.kind, b.kind);
    std::swap(a.plain, b.plain);
    std::swap(a.presented, b.presented);
    std::swap(a.pending, b.pending);
    noteChange();
}

int DriveSet::driveOf(const Presented& what) const {
    // The kind has to be tested too, because dropDrive empties a number without clearing its
    // `presented` value, which would otherwise still match.
    for (int n = 0; n < kDriveCount; ++n)
        if (data_.drives[n].kind == DriveKind::Presented && data_.drives[n].presented == what) return n;
    return -1;
}

// The result points into this object's data and may be stale after a configuration change, so
// writeDrive asks again after each frame. The index means a RAID slot or a port depending on the
// presented kind. A presented port is taken to hold a disk; validate() checks this for loaded data
// and unplugDisk drops the drive along with the disk.
const SectorMedia* DriveSet::mediaOf(int number) const {
    const Drive& d = drive(number);
    switch (d.kind) {
    case DriveKind::Plain: return &d.plain.media;
    case DriveKind::Presented: {
        const Controller& ctl = data_.controllers[d.presented.controller];
        if (d.presented.kind == PresentedKind::RaidSet) return &ctl.raids[d.presented.index].media;
        return &ctl.ports[d.presented.index].disk->media;
    }
    case DriveKind::Empty: break;
    }
    return nullptr;
}

SectorMedia* DriveSet::mediaOf(int number) { return const_cast<SectorMedia*>(std::as_const(*this).mediaOf(number)); }

std::string DriveSet::identifyModel(int number) const {
    const Drive& d = drive(number);
    // A presented single disk shows the controller's model, not its own. An empty number gets that
    // text too, but identifyDrive turns empty numbers away first.
    return d.kind == DriveKind::Plain ? d.plain.model : kPresentedModel;
}

std::string DriveSet::identifySerial(int number) const {
    const Drive& d = drive(number);
    if (d.kind == DriveKind::Plain) return d.plain.serial;
    if (d.kind == DriveKind::Empty) return {};
    const Controller& ctl = data_.controllers[d.presented.controller];
    // A set answers with its own serial, while a presented single disk keeps the serial of the
    // disk on the port.
    if (d.presented.kind == PresentedKind::RaidSet) return ctl.raids[d.presented.index].serial;
    return ctl.ports[d.presented.index].disk->serial;
}

void DriveSet::setFaults(int number, const DriveFaults& faults) {
    if (faults.answerOnRead < 0) throw Error("the answering read must be 0 (never) or above");
    drive(number).faults = faults;
    noteChange();
}

// --- Controllers ----------------------------------------------------------------

int DriveSet::addController(uint16_t id) {
    if (controllerCount() >= kMaxControllers)
        throw Error("a drive set holds at most " + std::to_string(kMaxControllers) + " controllers");
    Controller ctl;
    ctl.id = id;
    // Adding to the vector may move the existing controllers, so references to them taken earlier
    // must not be used afterwards.
    data_.controllers.push_back(ctl);
    noteChange();
    return controllerCount() - 1;
}

const Controller& DriveSet::controller(int index) const {
    if (index < 0 || index >= controllerCount()) throw Error("there is no controller " + std::to_string(index));
    return data_.controllers[index];
}

Controller& DriveSet::controller(int index) {
    return const_cast<Controller&>(std::as_const(*this).controller(index));
}

Port& DriveSet::checkedPort(int c, int port) {
    Controller& ctl = controller(c);
    if (port < 0 || port >= kPortCount) throw Error("port " + std::to_string(port) + " is not between 0 and 4");
    return ctl.ports[port];
}

// A serial that no set of controller c has.
std::string DriveSet::uniqueSetSerial(int c) {
    // Indexes directly, so the caller must have checked c. A clash can come from a serial the
    // caller chose for an earlier set; each retry advances the counter, which ends the loop.
    const auto& raids = data_.controllers[c].raids;
    for (;;) {
        std::string serial = makeSerial("CRV");
        if (std::none_of(raids.begin(), raids.end(), [&](const RaidSet& r) { return r.serial == serial; })) return serial;
    }
}

std::string DriveSet::makeSerial(const char* prefix) {
    char text[32];
    // The counter is raised before use and shared by disks and sets: at 41, the next disk serial
    // is EMU00000042, and a set serial after it is CRV00000043.
    std::snprintf(text, sizeof text, "%s%08u", prefix, static_cast<unsigned>(++data_.serialCounter));
    return text;
}

// The checks come first, so a bad request fails before a serial is used up. An empty serial or
// SMART list is filled in with a generated one or the defaults.
Disk DriveSet::makeDisk(const DiskSpec& wanted) {
    checkText(wanted.model, kModelWidth, "model");
    checkText(wanted.serial, kSerialWidth, "serial");
    if (wanted.smart.size() > static_cast<size_t>(kSmartAttributeCount))
        throw Error("a disk has at most 30 SMART attributes");
    checkLayout(wanted.layout, wanted.sectors);
    Disk disk;
    disk.model = wanted.model;
    disk.serial = wanted.serial.empty() ? makeSerial("EMU") : wanted.serial;
    disk.sectors = wanted.sectors;
    disk.backupSupport = wanted.backupSupport;
    disk.smart = wanted.smart.empty() ? defaultSmartAttributes() : wanted.smart;
    disk.media = SectorMedia(wanted.sectors);
    // Comes after the serial and media are set, because the partition table is written from one
    // into the other.
    writePartitionTable(disk.media, wanted.layout, disk.serial);
    return disk;
}

void DriveSet::putDrive(int number, const Presented& what) {
    // A negative number means the set or disk is not shown to the host. Other numbers are taken as
    // free and in range, as resolveDrive and nextFreeDrive return them.
    if (number < 0) return;
    Drive& d = data_.drives[number];
    d.kind = DriveKind::Presented;
    d.presented = what;
    d.pending.clear();
    d.wakeSteps = 0;  // a newly presented drive sleeps until woken
}

// Does nothing when no drive presents `what`, so callers need not find out first whether it was
// shown.
void DriveSet::dropDrive(const Presented& what) {
    const int n = driveOf(what);
    if (n < 0) return;
    Drive& d = data_.drives[n];
    d.kind = DriveKind::Empty;
    d.pending.clear();
}

void DriveSet::plugDisk(int c, int port, const DiskSpec& wanted, int driveNumber) {
    transaction([&] {
        Port& p = checkedPort(c, port);
        if (p.disk) throw Error(where(c, port) + " already holds a disk");
        p = Port{};
        p.disk = makeDisk(wanted);
        p.state = kPortSingleDisk;
        // A disk that fills a gap in a set gets no drive number of its own, and driveNumber is
        // then not even checked. The port must already hold the disk here, since the fit is
        // measured on it.
        if (!attachReturningMember(c, port)) putDrive(resolveDrive(driveNumber), {c, PresentedKind::SingleDisk, port});
        // Flag byte 0 carries one bit for each port: port 3 sets 0x08.
        raiseEvents(c, 0, static_cast<uint8_t>(1u << port));
        return 0;
    });
}

int DriveSet::plugDiskAsEntry(int c, int port, const DiskSpec& wanted, int slot, int driveNumber) {
    return transaction([&] {
        // The inner transaction may succeed and the plug still be undone: if a later check throws,
        // the outer one restores the state from before the disk went in.
        plugDisk(c, port, wanted, driveNumber);
        Controller& ctl = data_.controllers[c];
        if (ctl.ports[port].state != kPortSingleDisk)
            throw Error("the disk on " + where(c, port) + " went back into the RAID set that missed it");
        slot = slot < 0 ? firstFreeSlot(ctl) : slot;
        if (slot >= kRaidSlotCount) throw Error("RAID slot " + std::to_string(slot) + " is not between 0 and 4");
        if (ctl.raids[slot].used()) throw Error("RAID slot " + std::to_string(slot) + " is in use");
        Port& p = ctl.ports[port];
        RaidSet entry;
        entry.existence = kSlotSingleMember;
        entry.serial = makeSerial("CRV");
        entry.size = p.disk->capacityUnits();
        entry.level = kLevelJbod;
        // The one member covers the whole disk from offset 0. The drive number goes on presenting
        // the port's single disk, so the entry needs no drive of its own.
        entry.members.push_back(RaidMember{true, 0, 0, static_cast<uint8_t>(port), 0, entry.size});
        ctl.raids[slot] = entry;
        p.state = kPortRaidMember;
        p.first = Membership{true, static_cast<uint8_t>(slot), 0};
        return slot;
    });
}

void DriveSet::detachMember(int c, int port, int membershipSlot) {
    Controller& ctl = data_.controllers[c];
    const Membership m = ctl.ports[port].membership(membershipSlot);
    // The slot is used as an index before the flag is tested, so even an unused membership must
    // name a valid slot; checkPort enforces that for loaded data. The membership itself stays on
    // the port, and unplugDisk clears it afterwards.
    RaidSet& set = ctl.raids[m.raidSlot];
    if (!m.flag || !set.used()) return;
    if (set.existence == kSlotSingleMember) {
        set = RaidSet{};
        dropDrive({c, PresentedKind::SingleDisk, port});
        return;
    }
    // Taken before the members change, together with `lost`, which starts one past the last index
    // to mean that no member matched.
    const bool rebuilding = set.state == kRaidRebuilding && set.rebuildSlot != kNoRebuild;
    size_t lost = set.members.size();
    for (size_t j = 0; j < set.members.size(); ++j) {
        RaidMember& member = set.members[j];
        if (member.port != port || member.membershipSlot != membershipSlot) continue;
        member.present = false;
        lost = j;
    }
    raiseEvents(c, 4, static_cast<uint8_t>(1u << m.raidSlot));
    const bool anyLeft = std::any_of(set.members.begin(), set.members.end(), [](const RaidMember& x) { return x.present; });
    // With the last member gone the slot is freed and the set's content goes with it. While at
    // least one member is left, the set keeps its media, even when Broken.
    if (!anyLeft) {
        dropDrive({c, PresentedKind::RaidSet, m.raidSlot});
        set = RaidSet{};
        return;
    }
    // Losing a disk that the rebuild reads from is worse than the member count suggests. In a
    // two-disk Mirror rebuilding member 1, losing member 0 gives Broken because member 1 was not
    // yet filled, while losing member 1 only gives Degrade.
    const bool lostSource = rebuilding && lost != set.rebuildSlot;
    if (lostSource && rebuildSurvives(set, lost)) return;  // still Rebuilding
    set.state = lostSource ? uint8_t{kRaidBroken} : stateWithMissingMembers(set);
    set.rebuildSlot = kNoRebuild;
    set.rebuildPosition = 0;
}

// The new disk on `port` takes the place of a missing member of each set
// that misses one there and fits on the disk. True when it took any.
bool DriveSet::attachReturningMember(int c, int port) {
    Controller& ctl = data_.controllers[c];
    Port& p = ctl.ports[port];
    bool attached = false;
    // Goes on after a match, because a disk has two memberships and can return to two sets.
    for (int r = 0; r < kRaidSlotCount; ++r) {
        RaidSet& set = ctl.raids[r];
        if (set.existence != kSlotRaidSet) continue;
        for (size_t j = 0; j < set.members.size(); ++j) {
            RaidMember& m = set.members[j];
            if (m.port != port || m.present || p.membership(m.membershipSlot).flag) continue;
            // Widened to 64 bits so that offset plus size cannot wrap around and make a large
            // member seem to fit.
            if (p.disk->capacityUnits() < uint64_t{m.offset} + m.size) continue;
            m.present = true;
            p.membership(m.membershipSlot) = Membership{true, static_cast<uint8_t>(r), static_cast<uint8_t>(j)};
            attached = true;
            raiseEvents(c, 4, static_cast<uint8_t>(1u << r));
            if (rebuildRunning(set)) continue;  // a rebuild of another member goes on
            // A RAID 5 that misses two members goes from Broken to Degrade when the first returns.
            // The second makes it Normal for a moment, and the lines below turn that into a
            // rebuild of this last member. Stripe and JBOD stay Normal, having no copy to fill
            // from.
            set.state = stateWithMissingMembers(set);
            if (set.state != kRaidNormal || !isRedundant(set)) continue;
            set.state = set.backup ? uint8_t{kRaidBackup} : uint8_t{kRaidRebuilding};  // the returning disk is filled anew
            set.rebuildSlot = static_cast<uint8_t>(j);
            set.rebuildPosition = 0;
        }
    }
    // Set once after the loop; plugDisk has marked the port as a single disk, and the state must
    // change for a member.
    if (attached) p.state = kPortRaidMember;
    return attached;
}

void DriveSet::failDisk(int c, int port) {
    const Controller& ctl = controller(c);
    const Port& p = checkedPort(c, port);
    // One-member entries do not count as sets here; such a disk can be removed through unplugDisk
    // only.
    const auto inSet = [&](const Membership& m) { return m.flag && ctl.raids[m.raidSlot].existence == kSlotRaidSet; };
    if (!p.disk || !(inSet(p.first) || inSet(p.second))) throw Error(where(c, port) + " holds no member disk of a RAID set");
    unplugDisk(c, port);
}

void DriveSet::unplugDisk(int c, int port) {
    transaction([&] {
        Port& p = checkedPort(c, port);
        if (!p.disk) throw Error(where(c, port) + " holds no disk");
        // Both memberships must be handled before the port is reset, because detachMember reads
        // them from it.
        for (int ms = 0; ms < 2; ++ms) detachMember(c, port, ms);
        dropDrive({c, PresentedKind::SingleDisk, port});
        data_.controllers[c].ports[port] = Port{};
        raiseEvents(c, 0, static_cast<uint8_t>(1u << port));
        return 0;
    });
}

// The disk on the port stops being a single disk (of state 1 or a one-member entry).
void DriveSet::endSingleDisk(int c, int port) {
    Controller& ctl = data_.controllers[c];
    Port& p = ctl.ports[port];
    // The port reads as empty while it still holds its disk, which checkPort would reject.
    // createRaid puts this right in the same transaction by marking the port as a member, so this
    // must not be called without that step.
    if (p.state == kPortSingleDisk) p.state = kPortEmpty;
    // Only `first` is looked at, since that is where plugDiskAsEntry records its entry.
    if (p.first.flag && ctl.raids[p.first.raidSlot].existence == kSlotSingleMember) {
        ctl.raids[p.first.raidSlot] = RaidSet{};
        p.first = Membership{};
    }
    dropDrive({c, PresentedKind::SingleDisk, port});
}

std::vector<RaidMember> DriveSet::planMembers(int c, const RaidSpec& wanted) const {
    const Controller& ctl = data_.controllers[c];
    if (wanted.members.size() < 2 || wanted.members.size() > 5) throw Error("a RAID set has 2 to 5 members");
    // Keyed by port and membership slot together, so one disk may appear twice as long as the two
    // entries use different slots.
    std::set<std::pair<int, int>> seen;
    uint32_t smallest = UINT32_MAX;
    for (const RaidMemberSpec& m : wanted.members) {
        if (m.port < 0 || m.port >= kPortCount) throw Error("port " + std::to_string(m.port) + " is not between 0 and 4");
        if (m.membershipSlot > 1) throw Error("a membership slot is 0 or 1");
        if (!seen.insert({m.port, m.membershipSlot}).second)
            throw Error("port " + std::to_string(m.port) + " is named twice");
        // An absent member needs no disk and has no say in the common size.
        if (!m.present) continue;
        const Port& p = ctl.ports[m.port];
        if (!p.disk) throw Error(where(c, m.port) + " holds no disk");
        const uint32_t units = p.disk->capacityUnits();
        // The offset is tested first so that units - offset cannot go below zero. A size of 0
        // passes here and stands for a size to be worked out.
        if (m.offset >= units || m.size > units - m.offset)
            throw Error("the member on " + where(c, m.port) + " does not fit its disk");
        smallest = std::min(smallest, m.size ? m.size : units - m.offset);
    }
    if (smallest == UINT32_MAX) throw Error("a RAID set needs at least one member disk that is present");

    std::vector<RaidMember> members;
    for (const RaidMemberSpec& m : wanted.members) {
        uint32_t size = m.size;
        // Disks of 1000 and 800 units with no sizes given become two members of 800 in a Stripe,
        // but keep 1000 and 800 in a JBOD. That needs the smallest size over all present members,
        // hence the second pass.
        if (size == 0)
            size = wanted.level == kLevelJbod && m.present ? ctl.ports[m.port].disk->capacityUnits() - m.offset : smallest;
        members.push_back(RaidMember{m.present, 0, m.membershipSlot, static_cast<uint8_t>(m.port), m.offset, size});
    }
    return members;
}

int DriveSet::createRaid(int c, const RaidSpec& wanted) {
    return transaction([&] {
        Controller& ctl = controller(c);
        // Chosen before any one-member entry is cleared, so a slot that a member disk's own entry
        // holds is not picked for the new set.
        const int slot = wanted.slot < 0 ? firstFreeSlot(ctl) : wanted.slot;
        if (slot >= kRaidSlotCount) throw Error("RAID slot " + std::to_string(slot) + " is not between 0 and 4");
        if (ctl.raids[slot].used()) throw Error("RAID slot " + std::to_string(slot) + " is in use");
        checkSetCodes(wanted.level, wanted.state, wanted.rebuildSlot);
        checkText(wanted.name, kNameWidth, "name");
        checkText(wanted.serial, kSerialWidth, "serial");
        checkText(wanted.password, kPasswordWidth, "password");

        RaidSet set;
        set.members = planMembers(c, wanted);
        for (const RaidMember& m : set.members) {
            if (!m.present) continue;
            // Must precede the membership test: a disk in a one-member entry still has that
            // membership flagged, and clearing it here is what lets the disk join the set.
            endSingleDisk(c, m.port);
            if (ctl.ports[m.port].membership(m.membershipSlot).flag)
                throw Error(where(c, m.port) + " already has membership " + std::to_string(m.membershipSlot));
        }
        set.existence = kSlotRaidSet;
        set.name = wanted.name;
        set.serial = wanted.serial.empty() ? uniqueSetSerial(c) : wanted.serial;
        set.level = wanted.level;
        set.size = setSize(wanted.level, set.members[0].size, set.members);
        set.state = wanted.state;
        set.backup = wanted.backup || (wanted.keepData && wanted.level == kLevelMirror);
        set.extraFlags = wanted.extraFlags;
        set.rebuildSlot = wanted.rebuildSlot;
        set.rebuildPosition = wanted.rebuildPosition;
        // Fills only as many places as the password has; the rest of the field keeps its initial
        // content. reconfigure later replaces the whole field.
        std::copy(wanted.password.begin(), wanted.password.end(), set.password.begin());
        set.media = SectorMedia(uint64_t{set.size} * kUnitSectors);
        // Keeping data takes the first member's disk content, cut off at the end of the set, and
        // ignores the requested layout.
        if (wanted.keepData)
            copyMedia(ctl.ports[set.members[0].port].disk->media, set.media);
        else
            writePartitionTable(set.media, wanted.layout, set.serial);

        for (size_t j = 0; j < set.members.size(); ++j) {
            const RaidMember& m = set.members[j];
            if (!m.present) continue;
            Port& p = ctl.ports[m.port];
            p.state = kPortRaidMember;
            p.membership(m.membershipSlot) = Membership{true, static_cast<uint8_t>(slot), static_cast<uint8_t>(j)};
        }
        // The set is moved from here, so whatever needs its members has to come earlier.
        ctl.raids[slot] = std::move(set);
        // Resolved only now because endSingleDisk has freed the numbers of the member disks, so
        // the set can take over one of them.
        putDrive(resolveDrive(wanted.driveNumber), {c, PresentedKind::RaidSet, slot});
        raiseEvents(c, 4, static_cast<uint8_t>(1u << slot));
        return slot;
    });
}

void DriveSet::deleteRaid(int c, int slot, bool keepData) {
    transaction([&] {
        Controller& ctl = controller(c);
        if (slot < 0 || slot >= kRaidSlotCount || !ctl.raids[slot].used())
            throw Error("RAID slot " + std::to_string(slot) + " of controller " + std::to_string(c) + " holds no set");
        const bool singleEntry = ctl.raids[slot].existence == kSlotSingleMember;
        dropDrive({c, PresentedKind::RaidSet, slot});
        // A copy, because the slot is cleared before the ports are updated from this list.
        const std::vector<RaidMember> members = ctl.raids[slot].members;
        // Each present member gets the set's content as far as its disk reaches. Without keepData
        // the disks show what they held themselves, since host writes went to the set's media.
        if (keepData)
            for (const RaidMember& m : members)
                if (m.present) copyMedia(ctl.raids[slot].media, ctl.ports[m.port].disk->media);
        ctl.raids[slot] = RaidSet{};
        for (const RaidMember& m : members) {
            Port& p = ctl.ports[m.port];
            Membership& ms = p.membership(m.membershipSlot);
            if (!m.present || !ms.flag || ms.raidSlot != slot) continue;
            ms = Membership{};
            // A disk that still belongs to another set stays a member and gets no drive number.
            if (p.first.flag || p.second.flag) continue;
            p.state = kPortSingleDisk;
            // A one-member entry's disk was presented all along, so it keeps its number. Otherwise
            // each freed disk needs a new one: with all 16 in use, deleting a two-disk set frees
            // one number for two disks, so the second search throws and the whole deletion is
            // undone.
            if (!singleEntry) putDrive(nextFreeDrive(), {c, PresentedKind::SingleDisk, m.port});
        }
        raiseEvents(c, 4, static_cast<uint8_t>(1u << slot));
        return 0;
    });
}

void DriveSet::setRaidState(int c, int slot, uint8_t state, uint8_t rebuildSlot, uint32_t rebuildPosition) {
    RaidSet& set = checkedSet(c, slot);
    checkSetCodes(set.level, state, rebuildSlot);
    // Compared before the fields are overwritten. A changed position alone raises flag byte 5,
    // while a new state or rebuild slot raises byte 4.
    const bool onlyProgress = set.state == state && set.rebuildSlot == rebuildSlot;
    set.state = state;
    set.rebuildSlot = rebuildSlot;
    set.rebuildPosition = rebuildPosition;
    raiseEvents(c, onlyProgress ? 5 : 4, static_cast<uint8_t>(1u << slot));
}

// The set in `slot` of controller c, which must hold a RAID set.
RaidSet& DriveSet::checkedSet(int c, int slot) {
    Controller& ctl = controller(c);
    if (slot < 0 || slot >= kRaidSlotCount || ctl.raids[slot].existence != kSlotRaidSet)
        throw Error("RAID slot " + std::to_string(slot) + " of controller " + std::to_string(c) + " holds no set");
    return ctl.raids[slot];
}

// A percent of -1 means ten points further on a running rebuild, or a start at 0. Reaching 100 is
// left to finishRebuild.
void DriveSet::rebuild(int c, int slot, int percent, int member) {
    const RaidSet& set = checkedSet(c, slot);
    if (percent < -1 || percent > 99) throw Error("a rebuild goes to 0-99 percent; finish-rebuild ends it");
    const uint64_t base = rebuildBase(set);
    // Rounded up, so that the percentage read back is the one asked for.
    const auto positionAt = [&](int to) { return static_cast<uint32_t>((base * static_cast<uint64_t>(to) + 99) / 100); };
    if (rebuildRunning(set)) {
        if (member >= 0 && member != set.rebuildSlot)
            throw Error("the set is rebuilding member " + std::to_string(set.rebuildSlot));
        const int reached = base ? static_cast<int>(uint64_t{set.rebuildPosition} * 100 / base) : 0;
        // Steps stop at 99: a rebuild at 95 goes to 99, not 105. The state is passed on unchanged,
        // so a set in Backup stays in Backup.
        setRaidState(c, slot, set.state, set.rebuildSlot, positionAt(percent >= 0 ? percent : std::min(reached + 10, 99)));
        return;
    }
    if (!isRedundant(set)) throw Error("a set of this level keeps no copy to rebuild from");
    if (!allPresent(set)) throw Error("a member disk of the set is missing");
    // Without a named member the last one is rebuilt, such as member 1 of a two-disk Mirror.
    const int target = member >= 0 ? member : static_cast<int>(set.members.size()) - 1;
    if (target >= static_cast<int>(set.members.size()))
        throw Error("the set has no member " + std::to_string(target));
    setRaidState(c, slot, kRaidRebuilding, static_cast<uint8_t>(target), positionAt(std::max(percent, 0)));
}

void DriveSet::finishRebuild(int c, int slot) {
    if (!rebuildRunning(checkedSet(c, slot))) throw Error("RAID slot " + std::to_string(slot) + " is not rebuilding");
    // Ends a Backup as well as a rebuild, since rebuildRunning accepts both states.
    setRaidState(c, slot, kRaidNormal, kNoRebuild, 0);
}

// Searches the sets' member lists rather than the port, so it also finds the set that waits for a
// missing member. Returns -1 when no set names this port and membership.
int DriveSet::slotOfMember(int c, int port, int membershipSlot) const {
    const Controller& ctl = controller(c);
    for (int r = 0; r < kRaidSlotCount; ++r)
        for (const RaidMember& m : ctl.raids[r].members)
            if (ctl.raids[r].used() && m.port == port && m.membershipSlot == membershipSlot) return r;
    return -1;
}

std::vector<int> DriveSet::reconfigure(int c, const std::vector<SetRemoval>& removals,
                                       const std::vector<SetCreation>& creations) {
    return transaction([&] {
        // Removals go first so that their slots, memberships and drive numbers are free for the
        // new sets. If a creation then fails, the outer transaction brings the removed sets back.
        for (const SetRemoval& removal : removals) deleteRaid(c, removal.slot, removal.keepData);
        std::vector<int> slots;
        for (const SetCreation& creation : creations) {
            const int slot = createRaid(c, creation.wanted);
            // Replaces whatever createRaid stored from the text password.
            data_.controllers[c].raids[slot].password = creation.password;
            // The shift relies on createRaid having checked the ports. Absent members raise their
            // port's bit too.
            for (const RaidMemberSpec& m : creation.wanted.members) raiseEvents(c, 0, static_cast<uint8_t>(1u << m.port));
            slots.push_back(slot);
        }
        return slots;
    });
}

void DriveSet::setStrictWakeup(bool on) {
    data_.strictWakeup = on;
    // Turning strict wake-up on puts every drive to sleep, including those already woken. Turning
    // it off leaves the steps alone, as they no longer matter.
    if (on)
        for (Drive& d : data_.drives) d.wakeSteps = 0;
    noteChange();
}

bool DriveSet::answersFrames(int number) const {
    // Steps are collected as bits, so their order and repeats make no difference, but each one
    // must have been seen.
    return !data_.strictWakeup || drive(number).wakeSteps == kAllWakeSteps;
}

void DriveSet::raiseEvents(int c, int flagByte, uint8_t bits) {
    if (flagByte < 0 || flagByte >= kEventFlagCount) throw Error("an event flag byte is between 0 and 9");
    // Bits are only added, so events raised earlier in the same byte stay set.
    controller(c).eventFlags[flagByte] |= bits;
    noteChange();
}

// --- Consistency of loaded data ---------------------------------------------------

namespace {

std::string entry(const std::string& list, size_t index) { return list + "[" + std::to_string(index) + "]"; }

void checkPresented(const DriveSetData& data, int n, std::vector<Presented>& seen) {
    const Presented& what = data.drives[n].presented;
    const std::string field = entry("drives", n) + ".presented: ";
    // One bound serves both kinds, because ports and RAID slots both run from 0 to 4. It must come
    // before the lookups below, which index with these values.
    if (what.controller < 0 || what.controller >= static_cast<int>(data.controllers.size()) || what.index < 0 ||
        what.index >= kPortCount)
        throw Error(field + "names no controller port or RAID slot");
    const Controller& ctl = data.controllers[what.controller];
    // mediaOf and identifySerial follow a presented port to its disk without a null check and
    // depend on this rule.
    if (what.kind == PresentedKind::SingleDisk ? !ctl.ports[what.index].disk : !ctl.raids[what.index].used())
        throw Error(field + "presents nothing that its controller holds");
    // Two drive numbers for one set or disk: removing it would leave one behind.
    if (std::find(seen.begin(), seen.end(), what) != seen.end())
        throw Error(field + "another drive presents the same " +
                    (what.kind == PresentedKind::SingleDisk ? "disk" : "RAID set"));
    seen.push_back(what);
}

void checkPort(const Port& p, const std::string& field) {
    // The state is Empty exactly when there is no disk; the comparison is true when one holds
    // without the other.
    if (p.state > kPortRaidMember || (p.state == kPortEmpty) != !p.disk)
        throw Error(field + ": the port's state does not match its disk");
    // Checked even for memberships that are not flagged, since detachMember uses the slot as an
    // index before it looks at the flag.
    if (p.first.raidSlot >= kRaidSlotCount || p.second.raidSlot >= kRaidSlotCount)
        throw Error(field + ": a membership names no RAID slot");
    if (p.disk && p.disk->smart.size() > static_cast<size_t>(kSmartAttributeCount))
        throw Error(field + ".disk.smart: a disk has at most 30 SMART attributes");
}

void checkRaid(const Controller& ctl, const RaidSet& r, const std::string& field) {
    if (r.existence != kSlotEmpty && r.existence != kSlotRaidSet && r.existence != kSlotSingleMember)
        throw Error(field + ".existence: is not 0, 1 or 0x81");
    // The remaining fields of an unused slot are not looked at, so they may hold anything.
    if (!r.used()) return;
    checkSetCodes(r.level, r.state, r.rebuildSlot, field + ": ");
    if (r.existence == kSlotSingleMember && r.members.size() != 1)
        throw Error(field + ".members: a one-member entry has one member");
    if (r.members.size() > static_cast<size_t>(kRaidSlotCount))
        throw Error(field + ".members: a RAID set has at most 5 members");
    for (size_t j = 0; j < r.members.size(); ++j) {
        const RaidMember& m = r.members[j];
        if (m.port >= kPortCount || m.membershipSlot > 1) throw Error(entry(field + ".members", j) + ": names no port");
        // An absent member may name a port without a disk: that is how a set waits for the disk to
        // return.
        if (m.present && !ctl.ports[m.port].disk)
            throw Error(entry(field + ".members", j) + ": is present on port " + std::to_string(m.port) +
                        ", which holds no disk");
    }
}

}  // namespace

// Called on construction; later changes rely on the checks in their own methods. Presented drives
// are checked before the ports and slots, which works because checkPresented tests its own
// indexes.
void DriveSet::validate() const {
    if (data_.controllers.size() > static_cast<size_t>(kMaxControllers))
        throw Error("controllers: a drive set holds at most " + std::to_string(kMaxControllers) + " controllers");
    std::vector<Presented> presented;
    for (int n = 0; n < kDriveCount; ++n) {
        const Drive& d = data_.drives[n];
        if (d.faults.answerOnRead < 0) throw Error(entry("drives", n) + ".faults.answerOnRead: is below 0");
        if (d.kind == DriveKind::Presented) checkPresented(data_, n, presented);
    }
    for (size_t c = 0; c < data_.controllers.size(); ++c) {
        const Controller& ctl = data_.controllers[c];
        const std::string field = entry("controllers", c);
        for (size_t p = 0; p < ctl.ports.size(); ++p) checkPort(ctl.ports[p], entry(field + ".ports", p));
        for (size_t r = 0; r < ctl.raids.size(); ++r) checkRaid(ctl, ctl.raids[r], entry(field + ".raids", r));
    }
}

}  // namespace emu
