/*
 * Turns a command line into one change to, or one listing of, an emulated drive set kept in a
 * state directory. runCli separates the directory and the command name; runCommand locks the
 * directory, loads the set, passes it to a handler from the commands() table and saves it if its
 * change count moved. init takes its own path because it needs no stored set. Handlers check the
 * form of their words and leave it to DriveSet to decide whether a change is possible. Failures
 * travel as exceptions up to runCli, which turns them into messages and exit codes.
 */
#include "emu_cli.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive_set.h"
#include "files.h"
#include "state_file.h"

namespace emu {

namespace {

using nlohmann::json;

// These values are promised to callers in the last lines of kUsage, so change both together.
constexpr int kExitIoFailure = 1;
constexpr int kExitBadArguments = 2;

// Printed as it stands, so ranges and names are repeated here by hand: a change in commands(),
// faultKinds(), the name tables or a parseNumber bound needs a matching change in this text.
constexpr const char* kUsage = R"(usage: corvan-emu DIR COMMAND [ARGUMENTS]
       corvan-emu --help

Sets up and changes the emulated drive set in the state directory DIR (the
manager finds it through CORVAN_EMULATOR=DIR). Changes may be made while the
manager runs.

Commands:
  init [--force]
      A new drive set: drive 0 is a plain system disk with an MBR.
  add-disk [--model M] [--serial S] [--capacity-gb G] [--gpt] [--first-lba N] [--drive N]
      A plain disk on the next free drive number (or drive N).
  remove-disk DRIVE
      Takes a plain disk away.
  add-controller [--id N]
      A controller without disks; prints its index.
  plug C PORT [--model M] [--serial S] [--capacity-gb G] [--backup] [--gpt] [--first-lba N]
       [--entry] [--slot S] [--drive N]
      A single disk on port PORT of controller C, presented as a drive. With
      --entry the controller keeps it as a one-member entry in RAID slot S.
      On a port where a RAID set misses its member the disk takes that
      member's place: the set rebuilds onto it, or turns Normal or Degrade.
  unplug C PORT
      Pulls the disk; a RAID set that loses a member turns Degrade or Broken.
  fail C PORT
      A member disk fails and is gone: its RAID set degrades or breaks (a
      running rebuild goes on only when it does not need that disk).
  create-raid C LEVEL PORT... [--name N] [--slot S] [--state STATE] [--backup]
       [--rebuild-slot R] [--rebuild-position P] [--password P] [--drive N|none]
      Holds a RAID set as if it had been created before. LEVEL: stripe, mirror,
      jbod, raid3, clone, raid5, raid10 or 0-6. STATE: broken, degrade,
      rebuilding, normal, expansion, backup or 0-5.
  set-raid C SLOT [--state STATE] [--rebuild-slot R] [--rebuild-position P]
      Changes a set's state or rebuild and raises its event flag.
  rebuild C SLOT [--to PERCENT] [--member M]
      Starts a rebuild of a redundant set onto member M (default the last),
      or moves a running one on to PERCENT (default ten points further, at
      most 99), raising the rebuild-progress flag.
  finish-rebuild C SLOT
      Ends a running rebuild: the set is Normal.
  delete-raid C SLOT
      Removes a RAID set; its disks become single disks.
  move-drive FROM TO
      Swaps what stands at two drive numbers.
  events C BYTE BITS
      Raises event flag bits (BYTE 0-9) on controller C.
  fault DRIVE KIND [ARG]
      KIND: read, write, identify (they fail), unreadable LBA (a read that
      takes in sector LBA fails; give it again for more sectors), answer-on K
      (the reply shows on the K-th read after a frame; a reply already shown
      stays), never-answer, wrong-sequence,
      wrong-class, wrong-code, wrong-target, status S (the reply carries
      status S), drop-configuration (the next configuration block written
      there is lost: nothing changes).
  fault DRIVE clear
  strict on|off
      Strict wake-up: the firmware answers a drive's frames only after the
      four wake-up steps were written there. "on" puts every drive to sleep.
  show [--json]
      Controllers, ports, RAID sets, the drives and their numbers.

Exit codes: 0 done, 1 the state directory could not be read or written,
2 bad arguments or a change that the drive set refuses.
)";

// Marks a mistake in the command line itself. runCli adds a pointer to --help for this type, which
// it does not do for changes that the drive set refuses.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- Arguments ---------------------------------------------------------------------

struct Arguments {
    // Holds the words in the order given, without the options between them, so "plug 0 --gpt 2"
    // still yields C = 0 and PORT = 2.
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // flags hold ""

    bool has(const std::string& name) const { return options.count(name) > 0; }
    // The fallback stands in only for an absent option; one given with an empty value returns that
    // empty text.
    std::string text(const std::string& name, const std::string& fallback) const {
        auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
};

// `flags` take no value, `valued` take one.
Arguments parseArguments(const std::vector<std::string>& words, const std::set<std::string>& flags,
                         const std::set<std::string>& valued) {
    Arguments args;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Only a leading "--" makes an option. A word such as "-5" counts as positional and is
        // turned down later by parseNumber.
        if (w.rfind("--", 0) != 0) {
            args.positional.push_back(w);
        } else if (flags.count(w)) {
            args.options[w] = "";
        } else if (valued.count(w)) {
            if (i + 1 >= words.size()) throw UsageError(w + " needs a value");
            // Advancing i here consumes the value, which would otherwise be read again as a
            // positional. When an option is repeated, the last value stays.
            args.options[w] = words[++i];
        } else {
            throw UsageError("unknown option " + w);
        }
    }
    return args;
}

// Both bounds are inclusive. `form` is only the text for the message, so it has to be kept in step
// with the bounds by hand.
void expectPositional(const Arguments& args, size_t least, size_t most, const char* form) {
    if (args.positional.size() < least || args.positional.size() > most)
        throw UsageError(std::string("expected: ") + form);
}

uint64_t parseNumber(const std::string& text, uint64_t low, uint64_t high, const std::string& what) {
    // The digit check comes first because std::stoull would accept a sign or leading spaces and
    // wrap "-1" to a huge value. Nineteen digits reach at most 9999999999999999999, which is below
    // 2^64, so the conversions below cannot overflow.
    const bool digits = !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoull(text) < low || std::stoull(text) > high)
        throw UsageError(what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not \"" + text + "\"");
    return std::stoull(text);
}

// Accepts 0 to `high` inclusive, so callers pass a count minus one. `high` must not be negative,
// since it is cast to unsigned.
int parseIndex(const std::string& text, int high, const std::string& what) {
    return static_cast<int>(parseNumber(text, 0, static_cast<uint64_t>(high), what));
}

// A name from `names` (its index) or the index itself.
uint8_t parseNamed(const std::string& text, const std::vector<std::string>& names, const std::string& what) {
    // Only the input is lowered, so the entries in `names` must be lower case to be found.
    // "Mirror", "mirror" and "1" all give 1 with kLevelNames.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    auto it = std::find(names.begin(), names.end(), lower);
    if (it != names.end()) return static_cast<uint8_t>(it - names.begin());
    return static_cast<uint8_t>(parseNumber(text, 0, names.size() - 1, what));
}

// The position in these tables is the value stored in the set, for example "raid5" is 5 and
// "normal" is 3. Reordering or inserting entries would change the meaning of the commands and of
// the listing.
const std::vector<std::string> kLevelNames = {"stripe", "mirror", "jbod", "raid3", "clone", "raid5", "raid10"};
const std::vector<std::string> kStateNames = {"broken", "degrade", "rebuilding", "normal", "expansion", "backup"};

// The name of a level or state, or its number when it has none.
std::string nameOf(const std::vector<std::string>& names, uint8_t value) {
    // A value beyond the table is printed as a number, so show can still list a set with a level
    // or state that has no name.
    return value < names.size() ? names[value] : std::to_string(value);
}

// Three outcomes: no option lets the drive set pick a number, "none" keeps the disk or set from
// being presented as a drive, and anything else must be a valid drive number.
int driveOption(const Arguments& args) {
    if (!args.has("--drive")) return kNextFreeDrive;
    if (args.text("--drive", "") == "none") return kNotPresented;
    return parseIndex(args.text("--drive", ""), kDriveCount - 1, "--drive");
}

// Shared by add-disk and plug. Without --capacity-gb the sector count keeps the default of
// DiskSpec, and a missing serial is passed on as an empty string.
DiskSpec diskSpec(const Arguments& args, const std::string& defaultModel) {
    DiskSpec wanted;
    wanted.model = args.text("--model", defaultModel);
    wanted.serial = args.text("--serial", "");
    if (args.has("--capacity-gb"))
        wanted.sectors = sectorsForGigabytes(parseNumber(args.text("--capacity-gb", ""), 1, 1000000, "--capacity-gb"));
    wanted.backupSupport = args.has("--backup");
    if (args.has("--gpt")) {
        wanted.layout.scheme = PartitionScheme::Gpt;
        // In the usual GPT layout the protective MBR, the header and 32 sectors of entries take up
        // sectors 0 to 33, so 34 is the first one free for a partition.
        wanted.layout.firstLba = 34;
    }
    // Has to follow the --gpt step, so that an explicit first sector replaces the 34 set there.
    if (args.has("--first-lba"))
        wanted.layout.firstLba = static_cast<uint32_t>(parseNumber(args.text("--first-lba", ""), 1, 0xFFFFFFFF, "--first-lba"));
    return wanted;
}

// --- Faults ----------------------------------------------------------------------------

// The highest sector number that a 48-bit LBA reaches.
constexpr uint64_t kLastLba = (uint64_t{1} << 48) - 1;

// The numbers that a fault kind takes as its argument.
struct NumberRange {
    // Both ends are inclusive, as parseNumber expects them.
    uint64_t lowest;
    uint64_t highest;
};

// One row of the fault table: `apply` changes a DriveFaults for the fault command and `isSet`
// reads it back for show. For a kind without `numbers`, `apply` is called with 0 and ignores it.
struct FaultKind {
    const char* name;
    std::optional<NumberRange> numbers;  // none: it takes no argument
    std::function<void(DriveFaults&, uint64_t)> apply;
    std::function<bool(const DriveFaults&)> isSet;
};

// Adds sector `lba` to the drive's unreadable sectors, once.
void addUnreadableSector(DriveFaults& faults, uint64_t lba) {
    std::vector<uint64_t>& sectors = faults.unreadableSectors;
    if (std::find(sectors.begin(), sectors.end(), lba) == sectors.end()) sectors.push_back(lba);
}

// The table serves both cmdFault and faultNames, so a new row reaches the command and the listing
// at once. "answer-on" and "never-answer" share answerOnRead: 0 means no answer, 1 is not listed
// as a fault, and higher values delay the reply. So "answer-on 1" also undoes "never-answer".
// "status" starts at 1 because a replyStatus of 0 means that the fault is off.
const std::vector<FaultKind>& faultKinds() {
    static const std::vector<FaultKind> kinds = {
        {"read", {}, [](DriveFaults& f, uint64_t) { f.readFails = true; }, [](const DriveFaults& f) { return f.readFails; }},
        {"write", {}, [](DriveFaults& f, uint64_t) { f.writeFails = true; },
         [](const DriveFaults& f) { return f.writeFails; }},
        {"identify", {}, [](DriveFaults& f, uint64_t) { f.identifyFails = true; },
         [](const DriveFaults& f) { return f.identifyFails; }},
        {"unreadable", NumberRange{0, kLastLba}, addUnreadableSector,
         [](const DriveFaults& f) { return !f.unreadableSectors.empty(); }},
        {"answer-on", NumberRange{1, 255}, [](DriveFaults& f, uint64_t k) { f.answerOnRead = static_cast<int>(k); },
         [](const DriveFaults& f) { return f.answerOnRead > 1; }},
        {"never-answer", {}, [](DriveFaults& f, uint64_t) { f.answerOnRead = 0; },
         [](const DriveFaults& f) { return f.answerOnRead == 0; }},
        {"wrong-sequence", {}, [](DriveFaults& f, uint64_t) { f.wrongSequence = true; },
         [](const DriveFaults& f) { return f.wrongSequence; }},
        {"wrong-class", {}, [](DriveFaults& f, uint64_t) { f.wrongClass = true; },
         [](const DriveFaults& f) { return f.wrongClass; }},
        {"wrong-code", {}, [](DriveFaults& f, uint64_t) { f.wrongCode = true; },
         [](const DriveFaults& f) { return f.wrongCode; }},
        {"wrong-target", {}, [](DriveFaults& f, uint64_t) { f.wrongTarget = true; },
         [](const DriveFaults& f) { return f.wrongTarget; }},
        {"status", NumberRange{1, 255}, [](DriveFaults& f, uint64_t s) { f.replyStatus = static_cast<uint8_t>(s); },
         [](const DriveFaults& f) { return f.replyStatus != 0; }},
        {"drop-configuration", {}, [](DriveFaults& f, uint64_t) { f.dropNextConfiguration = true; },
         [](const DriveFaults& f) { return f.dropNextConfiguration; }},
    };
    return kinds;
}

// Gives names only, in table order: after "fault 1 status 4" the list holds "status" without the
// 4. An empty result means that no fault is set.
std::vector<std::string> faultNames(const DriveFaults& faults) {
    std::vector<std::string> names;
    for (const FaultKind& kind : faultKinds())
        if (kind.isSet(faults)) names.push_back(kind.name);
    return names;
}

// --- show ----------------------------------------------------------------------------------

std::string describeDrive(const DriveSet& set, int n) {
    // Not for an empty drive: whatever is not Plain is read as a presented one, so the caller must
    // skip empty drives first.
    const Drive& d = set.drive(n);
    if (d.kind == DriveKind::Plain)
        return "plain disk \"" + d.plain.model + "\" serial " + d.plain.serial;
    // For a presented drive the index means a RAID slot or a port, depending on the presented
    // kind. The serial is asked of the set, since the drive record itself holds only this
    // reference.
    const std::string owner = "controller " + std::to_string(d.presented.controller);
    if (d.presented.kind == PresentedKind::RaidSet)
        return owner + ", RAID slot " + std::to_string(d.presented.index) + ", serial " + set.identifySerial(n);
    return owner + ", single disk on port " + std::to_string(d.presented.index) + ", serial " + set.identifySerial(n);
}

std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    // Room for a space, two hex digits and the terminating zero. The space is left out before the
    // first byte, so {0x0A, 0xFF} becomes "0A FF".
    char cell[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
        text += cell;
    }
    return text;
}

std::string describePort(const Controller& ctl, int p) {
    const Port& port = ctl.ports[p];
    if (!port.disk) return "empty";
    const Disk& disk = *port.disk;
    // Any state other than kPortSingleDisk is described as a member disk, which is why the empty
    // port has to be dealt with above.
    std::string text = (port.state == corvan::kPortSingleDisk ? "single disk \"" : "member disk \"") + disk.model +
                       "\" serial " + disk.serial + ", " + std::to_string(disk.capacityUnits()) + " units + " +
                       std::to_string(disk.remainingSectors()) + " sectors";
    if (disk.backupSupport) text += ", backup support";
    // A disk has two membership records, so it can be listed in two sets. A zero flag means that
    // the record is not in use.
    for (int m = 0; m < 2; ++m)
        if (port.membership(m).flag)
            text += ", membership " + std::to_string(m) + " in slot " + std::to_string(port.membership(m).raidSlot) +
                    " as member " + std::to_string(port.membership(m).memberIndex);
    return text;
}

std::string describeRaid(const RaidSet& set) {
    // A one-member entry is not described as a RAID set, so it returns before level, state and
    // rebuild are looked at. at(0) throws if the entry has no member.
    if (set.existence == corvan::kSlotSingleMember)
        return "one-member entry of port " + std::to_string(set.members.at(0).port) + ", serial " + set.serial;
    std::string text = nameOf(kLevelNames, set.level) + " \"" + set.name + "\" serial " + set.serial + ", " +
                       nameOf(kStateNames, set.state) + ", " + std::to_string(set.size) + " units, members:";
    // Missing members stay in the list with their port, so the member order remains visible when a
    // disk is gone.
    for (const RaidMember& m : set.members)
        text += " port " + std::to_string(m.port) + (m.present ? "" : " (missing)");
    if (set.backup) text += ", backup";
    // The number is the member being rebuilt, not a RAID slot of the controller. The position is
    // printed as stored and is not converted to a percentage.
    if (set.rebuildSlot != corvan::kNoRebuild)
        text += ", rebuilding member " + std::to_string(set.rebuildSlot) + " at " + std::to_string(set.rebuildPosition);
    return text;
}

void showText(const DriveSet& set, std::ostream& out) {
    if (set.data().strictWakeup) out << "strict wake-up: on\n";
    for (int n = 0; n < kDriveCount; ++n) {
        const Drive& d = set.drive(n);
        if (d.kind != DriveKind::Empty) out << "drive " << n << ": " << describeDrive(set, n) << '\n';
        // Faults are listed for empty drives too, because cmdFault accepts any drive number,
        // whether or not a disk stands there.
        const auto faults = faultNames(d.faults);
        for (const std::string& f : faults) out << "drive " << n << " fault: " << f << '\n';
    }
    for (int c = 0; c < set.controllerCount(); ++c) {
        const Controller& ctl = set.controller(c);
        out << "controller " << c << ": id " << ctl.id << ", event flags "
            << hexBytes(ctl.eventFlags.data(), ctl.eventFlags.size()) << '\n';
        for (int p = 0; p < kPortCount; ++p) out << "  port " << p << ": " << describePort(ctl, p) << '\n';
        // Slots not in use are left out, whereas the port loop above prints every port, "empty"
        // included.
        for (int r = 0; r < kRaidSlotCount; ++r)
            if (ctl.raids[r].used()) out << "  RAID slot " << r << ": " << describeRaid(ctl.raids[r]) << '\n';
    }
}

json membershipJson(const Membership& m) {
    return {{"flag", m.flag}, {"raidSlot", m.raidSlot}, {"memberIndex", m.memberIndex}};
}

json portJson(const Port& port, int p) {
    json j = {{"port", p}, {"state", port.state}};
    // An empty port has only "port" and "state", so a reader must check for the disk keys before
    // using them.
    if (!port.disk) return j;
    j.update({{"model", port.disk->model},
              {"serial", port.disk->serial},
              {"capacityUnits", port.disk->capacityUnits()},
              {"remainingSectors", port.disk->remainingSectors()},
              {"backupSupport", port.disk->backupSupport},
              {"first", membershipJson(port.first)},
              {"second", membershipJson(port.second)}});
    return j;
}

json raidJson(const RaidSet& set, int slot) {
    // Starts as an explicit array so that a set without members is written as [] and not as null.
    json members = json::array();
    for (const RaidMember& m : set.members)
        members.push_back({{"port", m.port}, {"present", m.present}, {"membershipSlot", m.membershipSlot},
                           {"offset", m.offset}, {"size", m.size}});
    // Level, state and existence stay the stored numbers here, while the text listing prints names
    // for level and state.
    return {{"slot", slot}, {"existence", set.existence}, {"name", set.name}, {"serial", set.serial},
            {"level", set.level}, {"state", set.state}, {"size", set.size}, {"backup", set.backup},
            {"rebuildSlot", set.rebuildSlot}, {"rebuildPosition", set.rebuildPosition}, {"members", members}};
}

void showJson(const DriveSet& set, std::ostream& out) {
    json drives = json::array();
    for (int n = 0; n < kDriveCount; ++n) {
        const Drive& d = set.drive(n);
        // An empty drive is skipped only when it has no faults. With a fault it appears as kind
        // "empty", without model, serial or sectors.
        if (d.kind == DriveKind::Empty && faultNames(d.faults).empty()) continue;
        json j = {{"drive", n}, {"faults", faultNames(d.faults)}};
        if (d.kind == DriveKind::Empty) {
            j["kind"] = "empty";
        } else {
            // Model, serial and media are asked for only in this branch, as an empty drive has
            // none to give and mediaOf's result is dereferenced.
            j.update({{"kind", d.kind == DriveKind::Plain ? "plain" : "presented"},
                      {"model", set.identifyModel(n)},
                      {"serial", set.identifySerial(n)},
                      {"sectors", set.mediaOf(n)->sectorCount()}});
        }
        // Which of the two keys is present tells the reader whether the drive is a RAID set or a
        // single disk; a plain disk has neither.
        if (d.kind == DriveKind::Presented) {
            j["controller"] = d.presented.controller;
            if (d.presented.kind == PresentedKind::RaidSet)
                j["raidSlot"] = d.presented.index;
            else
                j["port"] = d.presented.index;
        }
        drives.push_back(j);
    }
    json controllers = json::array();
    for (int c = 0; c < set.controllerCount(); ++c) {
        const Controller& ctl = set.controller(c);
        json ports = json::array();
        json raids = json::array();
        for (int p = 0; p < kPortCount; ++p) ports.push_back(portJson(ctl.ports[p], p));
        for (int r = 0; r < kRaidSlotCount; ++r)
            if (ctl.raids[r].used()) raids.push_back(raidJson(ctl.raids[r], r));
        controllers.push_back({{"index", c}, {"id", ctl.id}, {"eventFlags", ctl.eventFlags}, {"ports", ports},
                               {"raids", raids}});
    }
    // Unlike the text listing, which mentions strict wake-up only when it is on, this writes the
    // key in both cases.
    out << json{{"drives", drives}, {"controllers", controllers}, {"strictWakeup", set.data().strictWakeup}}.dump(2)
        << '\n';
}

// --- Commands --------------------------------------------------------------------------------

using Words = std::vector<std::string>;

// C and the second positional (a port or RAID slot) of a command with two positionals.
std::pair<int, int> controllerAnd(const Arguments& args, const char* form, int high, const char* what) {
    // The count is checked before positional[0] and positional[1] are read. The controller index
    // is then held only against kMaxControllers, not against the number of controllers in this
    // set.
    expectPositional(args, 2, 2, form);
    return {parseIndex(args.positional[0], kMaxControllers - 1, "C"), parseIndex(args.positional[1], high, what)};
}

int cmdAddDisk(DriveSet& set, const Words& words, std::ostream& out) {
    const Arguments args = parseArguments(words, {"--gpt"}, {"--model", "--serial", "--capacity-gb", "--first-lba", "--drive"});
    expectPositional(args, 0, 0, "add-disk [--model M] [--serial S] [--capacity-gb G] [--gpt] [--first-lba N] [--drive N]");
    // Prints the result of addPlainDisk, so that a script can learn which drive number was chosen
    // when --drive is absent.
    out << set.addPlainDisk(diskSpec(args, "EMU SATA DISK"), driveOption(args)) << '\n';
    return 0;
}

int cmdRemoveDisk(DriveSet& set, const Words& words, std::ostream&) {
    // With both sets empty, any word that begins with "--" is an error. The other commands without
    // options do the same.
    const Arguments args = parseArguments(words, {}, {});
    expectPositional(args, 1, 1, "remove-disk DRIVE");
    set.removePlainDisk(parseIndex(args.positional[0], kDriveCount - 1, "DRIVE"));
    return 0;
}

int cmdAddController(DriveSet& set, const Words& words, std::ostream& out) {
    const Arguments args = parseArguments(words, {}, {"--id"});
    expectPositional(args, 0, 0, "add-controller [--id N]");
    // The default "0" goes through the same parsing as a given id; the upper bound 65535 makes the
    // cast to 16 bits lossless.
    out << set.addController(static_cast<uint16_t>(parseNumber(args.text("--id", "0"), 0, 65535, "--id"))) << '\n';
    return 0;
}

int cmdPlug(DriveSet& set, const Words& words, std::ostream&) {
    const Arguments args = parseArguments(words, {"--backup", "--gpt", "--entry"},
                                          {"--model", "--serial", "--capacity-gb", "--first-lba", "--slot", "--drive"});
    expectPositional(args, 2, 2, "plug C PORT [--model M] [--serial S] [--capacity-gb G] [--backup] [--entry]");
    const int c = parseIndex(args.positional[0], kMaxControllers - 1, "C");
    const int port = parseIndex(args.positional[1], kPortCount - 1, "PORT");
    const DiskSpec wanted = diskSpec(args, "EMU SATA DISK");
    if (args.has("--entry")) {
        // -1 stands for "no slot given", because 0 is a valid slot.
        const int slot = args.has("--slot") ? parseIndex(args.text("--slot", ""), kRaidSlotCount - 1, "--slot") : -1;
        set.plugDiskAsEntry(c, port, wanted, slot, driveOption(args));
    } else {
        // Without --entry the slot would have no effect, so the command is refused before the set
        // is touched.
        if (args.has("--slot")) throw UsageError("--slot goes with --entry");
        set.plugDisk(c, port, wanted, driveOption(args));
    }
    return 0;
}

int cmdUnplug(DriveSet& set, const Words& words, std::ostream&) {
    const auto [c, port] = controllerAnd(parseArguments(words, {}, {}), "unplug C PORT", kPortCount - 1, "PORT");
    set.unplugDisk(c, port);
    return 0;
}

int cmdCreateRaid(DriveSet& set, const Words& words, std::ostream& out) {
    const Arguments args = parseArguments(
        words, {"--backup"},
        {"--name", "--slot", "--state", "--rebuild-slot", "--rebuild-position", "--password", "--drive"});
    // Four to seven words are C, LEVEL and two to five ports. "create-raid 0 mirror 1 2" is the
    // shortest form.
    expectPositional(args, 4, 7, "create-raid C LEVEL PORT PORT... [--name N] [--slot S] [--state S] [--backup]");
    const int c = parseIndex(args.positional[0], kMaxControllers - 1, "C");
    std::vector<int> ports;
    for (size_t i = 2; i < args.positional.size(); ++i)
        ports.push_back(parseIndex(args.positional[i], kPortCount - 1, "PORT"));
    // onPorts supplies the starting values. Slot, state and rebuild slot are replaced only when
    // given; name, backup, rebuild position, password and drive number are always assigned, from
    // their options or the fallbacks here.
    RaidSpec wanted = RaidSpec::onPorts(parseNamed(args.positional[1], kLevelNames, "LEVEL"), ports);
    wanted.name = args.text("--name", "");
    if (args.has("--slot")) wanted.slot = parseIndex(args.text("--slot", ""), kRaidSlotCount - 1, "--slot");
    if (args.has("--state")) wanted.state = parseNamed(args.text("--state", ""), kStateNames, "--state");
    wanted.backup = args.has("--backup");
    if (args.has("--rebuild-slot"))
        wanted.rebuildSlot = static_cast<uint8_t>(parseNumber(args.text("--rebuild-slot", ""), 0, 15, "--rebuild-slot"));
    wanted.rebuildPosition =
        static_cast<uint32_t>(parseNumber(args.text("--rebuild-position", "0"), 0, 0xFFFFFFFF, "--rebuild-position"));
    wanted.password = args.text("--password", "");
    wanted.driveNumber = driveOption(args);
    const int slot = set.createRaid(c, wanted);
    out << slot << '\n';
    return 0;
}

int cmdSetRaid(DriveSet& set, const Words& words, std::ostream&) {
    const Arguments args = parseArguments(words, {}, {"--state", "--rebuild-slot", "--rebuild-position"});
    expectPositional(args, 2, 2, "set-raid C SLOT [--state S] [--rebuild-slot R] [--rebuild-position P]");
    const int c = parseIndex(args.positional[0], kMaxControllers - 1, "C");
    const int slot = parseIndex(args.positional[1], kRaidSlotCount - 1, "SLOT");
    // A reference into the set being changed, so the values to keep are all read before
    // setRaidState is called.
    const RaidSet& now = set.controller(c).raids[slot];
    const uint8_t state = args.has("--state") ? parseNamed(args.text("--state", ""), kStateNames, "--state") : now.state;
    // The stored value serves as fallback text and passes the same range check as a typed one.
    // "set-raid 0 1 --state normal" therefore hands the current rebuild slot and position back
    // along with state 3.
    const auto rebuildSlot = static_cast<uint8_t>(
        parseNumber(args.text("--rebuild-slot", std::to_string(now.rebuildSlot)), 0, 15, "--rebuild-slot"));
    const auto position = static_cast<uint32_t>(parseNumber(
        args.text("--rebuild-position", std::to_string(now.rebuildPosition)), 0, 0xFFFFFFFF, "--rebuild-position"));
    set.setRaidState(c, slot, state, rebuildSlot, position);
    return 0;
}

int cmdFail(DriveSet& set, const Words& words, std::ostream&) {
    const auto [c, port] = controllerAnd(parseArguments(words, {}, {}), "fail C PORT", kPortCount - 1, "PORT");
    set.failDisk(c, port);
    return 0;
}

int cmdRebuild(DriveSet& set, const Words& words, std::ostream&) {
    const Arguments args = parseArguments(words, {}, {"--to", "--member"});
    const auto [c, slot] = controllerAnd(args, "rebuild C SLOT [--to PERCENT] [--member M]", kRaidSlotCount - 1, "SLOT");
    // 0 is a valid percentage and a valid member, so -1 marks an absent option in both; the
    // defaults are then left to DriveSet::rebuild.
    const int percent = args.has("--to") ? static_cast<int>(parseNumber(args.text("--to", ""), 0, 99, "--to")) : -1;
    const int member = args.has("--member") ? parseIndex(args.text("--member", ""), kPortCount - 1, "--member") : -1;
    set.rebuild(c, slot, percent, member);
    return 0;
}

int cmdFinishRebuild(DriveSet& set, const Words& words, std::ostream&) {
    const auto [c, slot] =
        controllerAnd(parseArguments(words, {}, {}), "finish-rebuild C SLOT", kRaidSlotCount - 1, "SLOT");
    set.finishRebuild(c, slot);
    return 0;
}

int cmdStrict(DriveSet& set, const Words& words, std::ostream&) {
    const Arguments args = parseArguments(words, {}, {});
    expectPositional(args, 1, 1, "strict on|off");
    const std::string& mode = args.positional[0];
    // Unlike level and state names, the mode is compared exactly, so "ON" is refused.
    if (mode != "on" && mode != "off") throw UsageError("expected: strict on|off");
    set.setStrictWakeup(mode == "on");
    return 0;
}

int cmdDeleteRaid(DriveSet& set, const Words& words, std::ostream&) {
    const auto [c, slot] =
        controllerAnd(parseArguments(words, {}, {}), "delete-raid C SLOT", kRaidSlotCount - 1, "SLOT");
    set.deleteRaid(c, slot);
    return 0;
}

int cmdMoveDrive(DriveSet& set, const Words& words, std::ostream&) {
    const Arguments args = parseArguments(words, {}, {});
    expectPositional(args, 2, 2, "move-drive FROM TO");
    set.moveDrive(parseIndex(args.positional[0], kDriveCount - 1, "FROM"),
                  parseIndex(args.positional[1], kDriveCount - 1, "TO"));
    return 0;
}

int cmdEvents(DriveSet& set, const Words& words, std::ostream&) {
    const Arguments args = parseArguments(words, {}, {});
    expectPositional(args, 3, 3, "events C BYTE BITS");
    // BITS is a decimal mask, as parseNumber takes digits only: 5 raises bits 0 and 2, while
    // "0x05" is refused.
    set.raiseEvents(parseIndex(args.positional[0], kMaxControllers - 1, "C"),
                    parseIndex(args.positional[1], kEventFlagCount - 1, "BYTE"),
                    static_cast<uint8_t>(parseNumber(args.positional[2], 0, 255, "BITS")));
    return 0;
}

int cmdFault(DriveSet& set, const Words& words, std::ostream&) {
    const Arguments args = parseArguments(words, {}, {});
    // Two or three words pass here for now; the exact count depends on the kind and is checked
    // again once that is known.
    expectPositional(args, 2, 3, "fault DRIVE KIND [ARG] | fault DRIVE clear");
    const int n = parseIndex(args.positional[0], kDriveCount - 1, "DRIVE");
    const std::string& name = args.positional[1];
    if (name == "clear") {
        expectPositional(args, 2, 2, "fault DRIVE clear");
        // Replaces the whole record with a default one, so all faults of the drive go at once;
        // there is no form that clears a single kind.
        set.setFaults(n, DriveFaults{});
        return 0;
    }
    const auto& kinds = faultKinds();
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const FaultKind& k) { return name == k.name; });
    if (kind == kinds.end()) throw UsageError("unknown fault \"" + name + "\"");
    uint64_t value = 0;
    if (kind->numbers) {
        expectPositional(args, 3, 3, "fault DRIVE answer-on K | fault DRIVE status S | fault DRIVE unreadable LBA");
        // The fault's name doubles as the label in the error message. "status 0" fails here
        // because that row's range starts at 1.
        value = parseNumber(args.positional[2], kind->numbers->lowest, kind->numbers->highest, name);
    } else {
        expectPositional(args, 2, 2, "fault DRIVE KIND");
    }
    // Works on a copy of the current faults, so they add up: "read" followed by "status 4" leaves
    // both set. A repeated kind with a number overwrites the old number, except "unreadable",
    // which collects sectors.
    DriveFaults faults = set.drive(n).faults;
    kind->apply(faults, value);
    set.setFaults(n, faults);
    return 0;
}

// Runs through the same load and lock as the changing commands, but both listings take the set as
// const, so its change count stays put and nothing is saved.
int cmdShow(DriveSet& set, const Words& words, std::ostream& out) {
    const Arguments args = parseArguments(words, {"--json"}, {});
    expectPositional(args, 0, 0, "show [--json]");
    if (args.has("--json"))
        showJson(set, out);
    else
        showText(set, out);
    return 0;
}

using Command = int (*)(DriveSet&, const Words&, std::ostream&);

// "init" is missing on purpose: each handler here receives a set that was already loaded, and init
// has to work without one.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"add-disk", cmdAddDisk},     {"remove-disk", cmdRemoveDisk}, {"add-controller", cmdAddController},
        {"plug", cmdPlug},            {"unplug", cmdUnplug},          {"create-raid", cmdCreateRaid},
        {"delete-raid", cmdDeleteRaid}, {"set-raid", cmdSetRaid}, {"move-drive", cmdMoveDrive}, {"events", cmdEvents},
        {"fault", cmdFault},          {"show", cmdShow},              {"fail", cmdFail},
        {"rebuild", cmdRebuild},      {"finish-rebuild", cmdFinishRebuild}, {"strict", cmdStrict},
    };
    return table;
}

DriveSet initialDriveSet() {
    DriveSet set;
    DiskSpec system;
    system.model = "EMU SYSTEM DISK";
    system.sectors = sectorsForGigabytes(256);
    // Sector 2048 is the usual 1 MiB alignment for 512-byte sectors.
    system.layout.firstLba = 2048;
    system.layout.bootable = true;
    set.addPlainDisk(system, 0);
    return set;
}

int cmdInit(const StateDirectory& dir, const Words& words) {
    const Arguments args = parseArguments(words, {"--force"}, {});
    expectPositional(args, 0, 0, "init [--force]");
    // The directory has to exist before the lock in it can be taken, so this step alone runs
    // unlocked.
    std::filesystem::create_directories(dir.path());
    // Held until the function returns, so that the check for existing state and the save form one
    // step. Otherwise two processes could both find the directory empty and one would overwrite
    // the other.
    const auto lock = dir.lock();
    if (dir.hasState() && !args.has("--force"))
        throw UsageError(corvan::Utf8FromPath(dir.path()) + " already holds a drive set (init --force starts anew)");
    dir.save(initialDriveSet());
    return 0;
}

int runCommand(const StateDirectory& dir, const std::string& name, const Words& words, std::ostream& out) {
    // Must come before the table lookup and the checks below, which would refuse a directory that
    // init is about to create.
    if (name == "init") return cmdInit(dir, words);
    auto it = commands().find(name);
    if (it == commands().end()) throw UsageError("unknown command \"" + name + "\"");
    if (!std::filesystem::is_directory(dir.path()))
        throw UsageError(corvan::Utf8FromPath(dir.path()) + " is no state directory (corvan-emu DIR init makes one)");
    // Spans load, change and save: a process taking the same lock cannot save in between and have
    // its change overwritten by this older copy.
    const auto lock = dir.lock();
    if (!dir.hasState())
        throw UsageError(corvan::Utf8FromPath(dir.path()) + " holds no drive set (corvan-emu DIR init makes one)");
    DriveSet set = dir.load();
    // Comparing the counts keeps show, or a command that changes nothing, from rewriting the
    // state. If the handler throws, the save is skipped and the stored set stays as it was.
    const uint64_t before = set.changeCount();
    const int code = it->second(set, words, out);
    if (set.changeCount() != before) dir.save(set);
    return code;
}

}  // namespace

int runCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Drops the program name; the guard keeps the iterator within range when the argument list is
    // empty.
    const Words words(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    // Help wins wherever it stands, even in the place of an option's value, and is answered before
    // the directory is looked at.
    if (std::find(words.begin(), words.end(), "--help") != words.end() ||
        std::find(words.begin(), words.end(), "-h") != words.end()) {
        out << kUsage;
        return 0;
    }
    if (words.size() < 2) {
        err << "corvan-emu: expected a state directory and a command\n" << kUsage;
        return kExitBadArguments;
    }
    // The path conversion is inside the try as well, so its failure is reported like the rest. The
    // std::exception handler must stay last, since it would also catch UsageError and turn exit
    // code 2 into 1.
    try {
        const StateDirectory dir(corvan::PathFromUtf8(words[0]));
        return runCommand(dir, words[1], Words(words.begin() + 2, words.end()), out);
    } catch (const UsageError& e) {
        err << "corvan-emu: " << e.what() << "\n(corvan-emu --help lists the commands)\n";
        return kExitBadArguments;
    } catch (const StateError& e) {
        err << "corvan-emu: " << e.what() << '\n';
        return kExitIoFailure;
    } catch (const Error& e) {  // the drive set refused the change
        err << "corvan-emu: " << e.what() << '\n';
        return kExitBadArguments;
    } catch (const std::exception& e) {
        // Takes what has no type of its own above, such as a filesystem error from
        // create_directories.
        err << "corvan-emu: " << e.what() << '\n';
        return kExitIoFailure;
    }
}

}  // namespace emu
