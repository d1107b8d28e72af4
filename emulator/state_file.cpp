/*
 * Converts a drive set to JSON and back, and keeps it as one file in a directory. Writing goes
 * through to_json overloads that the JSON library picks by type. Reading goes through the read
 * overloads here, which take a Field and throw an Error naming the exact spot. Plain records list
 * their members once in a fields function that serves both directions; types with optional or
 * dependent parts have a hand-written pair. Loading parses the text, converts it and builds the
 * DriveSet, while saving writes a neighbouring file and renames it. Neither takes the directory's
 * lock, so that is left to the caller.
 */
#include "state_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <nlohmann/json.hpp>

#include "files.h"

namespace emu {

using nlohmann::json;

// --- Reading with the field's name in every complaint ------------------------------

namespace {

// toJson writes this and fromJson demands exactly this text, so changing it makes every file
// written before unreadable.
constexpr const char* kFormat = "corvan-emu-1";
// The most sectors that a 48-bit LBA reaches.
constexpr uint64_t kMaxSectors = uint64_t{1} << 48;

// One value of the state file and where it stands in it, so that every
// complaint names the field, as in "controllers[0].raids[2].size".
class Field {
public:
    Field(const json& value, std::string path) : value_(value), path_(std::move(path)) {}

    const json& value() const { return value_; }
    // The root has an empty path, so "the state" stands in for it.
    [[noreturn]] void fail(const std::string& problem) const {
        throw Error((path_.empty() ? std::string("the state") : path_) + ": " + problem);
    }

    const json::object_t& object() const {
        if (!value_.is_object()) fail("is no object");
        return *value_.get_ptr<const json::object_t*>();
    }
    // Throws when the value is no object, so false only ever means that the key is absent from an
    // object.
    bool has(const char* key) const { return object().count(key) != 0; }
    Field at(const char* key) const {
        const auto found = object().find(key);
        // The temporary Field exists only to carry the missing member's path into the message, as
        // in "drives[0].kind: is missing". Its value is the parent's and goes unused.
        if (found == object().end()) Field(value_, member(key)).fail("is missing");
        return Field(found->second, member(key));
    }
    // The elements of an array; `wanted` of them when it is given.
    std::vector<Field> elements(std::optional<size_t> wanted = std::nullopt) const {
        if (!value_.is_array()) fail("is no list");
        // Checking the count here lets a caller index the returned list up to `wanted` without a
        // check of its own.
        if (wanted && value_.size() != *wanted) fail("does not hold " + std::to_string(*wanted) + " entries");
        std::vector<Field> list;
        for (size_t i = 0; i < value_.size(); ++i) list.emplace_back(value_[i], path_ + "[" + std::to_string(i) + "]");
        return list;
    }
    std::vector<std::pair<std::string, Field>> members() const {
        std::vector<std::pair<std::string, Field>> list;
        for (const auto& [key, value] : object()) list.emplace_back(key, Field(value, member(key.c_str())));
        return list;
    }

private:
    // Leaves out the dot below the root, giving "drives" and then "drives[0].kind".
    std::string member(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

    // A reference, not a copy: the parsed JSON must outlive every Field made from it, including
    // those in the lists that elements and members return.
    const json& value_;
    std::string path_;
};

// Accepts a number only if it fits Int exactly, so for a uint8_t both 256 and -1 fail instead of
// wrapping to 0 and 255. The unsigned test must come first, because the library also calls
// unsigned values integers, and one above the int64_t maximum would turn negative if fetched as
// signed. bool is excluded since it counts as integral but has its own overload.
template <class Int>
    requires std::is_integral_v<Int> && (!std::is_same_v<Int, bool>)
void read(const Field& f, Int& out) {
    const json& v = f.value();
    constexpr auto low = std::numeric_limits<Int>::min();
    constexpr auto high = std::numeric_limits<Int>::max();
    // A float or a boolean is no count, even where a cast would take it.
    const bool fits = v.is_number_unsigned() ? std::in_range<Int>(v.get<uint64_t>())
                      : v.is_number_integer() ? std::in_range<Int>(v.get<int64_t>())
                                              : false;
    // std::to_string promotes small types to int, so the range of a uint8_t prints as "from 0 to
    // 255" and not as characters.
    if (!fits) f.fail(v.dump() + " is no whole number from " + std::to_string(low) + " to " + std::to_string(high));
    out = v.is_number_unsigned() ? static_cast<Int>(v.get<uint64_t>()) : static_cast<Int>(v.get<int64_t>());
}

void read(const Field& f, bool& out) {
    if (!f.value().is_boolean()) f.fail(f.value().dump() + " is neither true nor false");
    out = f.value().get<bool>();
}

void read(const Field& f, std::string& out) {
    if (!f.value().is_string()) f.fail(f.value().dump() + " is no text");
    out = f.value().get<std::string>();
}

std::string readText(const Field& f) {
    std::string text;
    read(f, text);
    return text;
}

// A field that the file leaves out keeps its default.
template <class T>
void readIfPresent(const Field& f, const char* key, T& out) {
    // Only absence is forgiven. A key that is present with a wrong or null value still goes to
    // read and fails there.
    if (f.has(key)) read(f.at(key), out);
}

// Demands exactly N entries; a shorter list is an error and does not leave the rest at their
// defaults. The inner read may resolve to an overload declared further down, found through Field's
// namespace when the template is instantiated.
template <class T, size_t N>
void read(const Field& f, std::array<T, N>& out) {
    const std::vector<Field> list = f.elements(N);
    for (size_t i = 0; i < N; ++i) read(list[i], out[i]);
}

// Replaces the old contents and reads each element in place. When an element fails, the elements
// before it stay in the vector, which does no harm in fromJson because the exception discards the
// whole result.
template <class T>
void read(const Field& f, std::vector<T>& out) {
    out.clear();
    for (const Field& element : f.elements()) read(element, out.emplace_back());
}

// The names that the file gives an enumeration's values.
template <class Enum>
using EnumNames = std::vector<std::pair<Enum, const char*>>;

// The argument only selects the overload and its value is ignored, so callers pass Enum{}.
const EnumNames<PresentedKind>& namesOf(PresentedKind) {
    static const EnumNames<PresentedKind> names = {{PresentedKind::SingleDisk, "disk"}, {PresentedKind::RaidSet, "raid"}};
    return names;
}

const EnumNames<DriveKind>& namesOf(DriveKind) {
    static const EnumNames<DriveKind> names = {
        {DriveKind::Empty, "empty"}, {DriveKind::Plain, "plain"}, {DriveKind::Presented, "presented"}};
    return names;
}

// Looks the text up in the namesOf table and collects the names passed over, so that a miss can
// list them: "disc" for a PresentedKind gives "disc" is none of "disk", "raid". The target is
// untouched on failure.
template <class Enum>
    requires std::is_enum_v<Enum>
void read(const Field& f, Enum& out) {
    const std::string name = readText(f);
    std::string known;
    for (const auto& [value, text] : namesOf(Enum{})) {
        if (name == text) {
            out = value;
            return;
        }
        known += std::string(known.empty() ? "" : ", ") + "\"" + text + "\"";
    }
    f.fail("\"" + name + "\" is none of " + known);
}

// Writes two lowercase digits per byte, high half first: 0x3F becomes "3f".
std::string toHex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text(2 * length, '0');
    for (size_t i = 0; i < length; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return text;
}

std::string toHex(const Sector& s) { return toHex(s.data(), s.size()); }

// Takes capitals too, although toHex writes none, so a file edited by hand may use either. The -1
// marks anything else.
int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Fills exactly `length` bytes or throws. For "3f" high is 3 and low is 15, and 3 << 4 | 15 gives
// 63. Bytes before a bad digit have already been written when it throws.
void readHex(const Field& f, uint8_t* bytes, size_t length) {
    const std::string text = readText(f);
    // This check also keeps the indexing in the loop below inside the text.
    if (text.size() != 2 * length) f.fail("is not " + std::to_string(length) + " bytes of hex digits");
    for (size_t i = 0; i < length; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) f.fail("holds a character that is no hex digit");
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
}

Sector readSector(const Field& f) {
    Sector s{};
    readHex(f, s.data(), s.size());
    return s;
}

// A sector or page number given as an object key, below `end`.
uint64_t numberFromKey(const Field& f, const std::string& key, uint64_t end) {
    uint64_t number = 0;
    const char* last = key.data() + key.size();
    // from_chars takes no sign or leading space for an unsigned number and stops at the first
    // character that is no digit. "12a" therefore leaves stop short of last, and a number past 64
    // bits sets the error.
    const auto [stop, error] = std::from_chars(key.data(), last, number);
    if (key.empty() || error != std::errc{} || stop != last) f.fail("\"" + key + "\" is no number");
    // `end` itself is refused, so an end of 0 admits no key at all.
    if (number >= end) f.fail(key + " lies beyond the end");
    return number;
}

}  // namespace

// --- Sectors and media --------------------------------------------------------

void to_json(json& j, const SectorMedia& media) {
    // Starts as an empty object because a default json is null, and a medium without stored
    // sectors would then fail to load with "is no object".
    json sectors = json::object();
    for (const auto& [lba, content] : media.storedSectors()) sectors[std::to_string(lba)] = toHex(content);
    j = json{{"sectorCount", media.sectorCount()}, {"sectors", sectors}};
}

namespace {

void read(const Field& f, SectorMedia& media) {
    uint64_t count = 0;
    // The count comes first because it bounds the sector numbers below.
    read(f.at("sectorCount"), count);
    // The limit itself is allowed: with 2^48 sectors the highest LBA is 2^48 - 1, which still fits
    // in 48 bits.
    if (count > kMaxSectors) f.at("sectorCount").fail("is more than a 48-bit LBA reaches");
    // Assigning a new medium drops whatever sectors the target held before.
    media = SectorMedia(count);
    const Field sectors = f.at("sectors");
    for (const auto& [key, value] : sectors.members())
        media.setSector(numberFromKey(sectors, key, count), readSector(value));
}

}  // namespace

// --- Records --------------------------------------------------------------------

namespace {

// Searches the same table as reading does, so a new enumerator needs an entry in namesOf before it
// can be written and read back.
template <class Enum>
const char* nameOf(Enum value) {
    for (const auto& [known, text] : namesOf(Enum{}))
        if (known == value) return text;
    return "";
}

}  // namespace

// Without these two the library would write the enumerations as numbers, which the reader refuses.
// Like the other to_json overloads they stand outside the unnamed namespace, since the library
// finds them by argument-dependent lookup in emu.
void to_json(json& j, PresentedKind kind) { j = nameOf(kind); }
void to_json(json& j, DriveKind kind) { j = nameOf(kind); }

// Each record's fields by name, once for writing and reading alike.
template <class S, class T>
concept Is = std::is_same_v<std::remove_const_t<S>, T>;

// S is deduced as const when writing and as non-const when reading, so one body hands the visitor
// either kind of reference. The constraint keeps the overloads of the different records apart.
template <Is<SmartAttribute> S, class Visit>
void fields(S& a, Visit&& visit) {
    visit("id", a.id);
    visit("flags", a.flags);
    visit("current", a.current);
    visit("worst", a.worst);
    visit("threshold", a.threshold);
    visit("raw", a.raw);
}

// The keys are the file format. After a key is renamed, a file with the old one loads without
// complaint and the field keeps its default, because reading skips absent keys and does not look
// for unknown ones.
template <Is<Disk> S, class Visit>
void fields(S& d, Visit&& visit) {
    visit("model", d.model);
    visit("serial", d.serial);
    visit("sectors", d.sectors);
    visit("backupSupport", d.backupSupport);
    visit("attribute", d.attribute);
    visit("smart", d.smart);
    visit("media", d.media);
}

template <Is<Membership> S, class Visit>
void fields(S& m, Visit&& visit) {
    visit("flag", m.flag);
    visit("raidSlot", m.raidSlot);
    visit("memberIndex", m.memberIndex);
}

template <Is<RaidMember> S, class Visit>
void fields(S& m, Visit&& visit) {
    visit("present", m.present);
    visit("attribute", m.attribute);
    visit("membershipSlot", m.membershipSlot);
    visit("port", m.port);
    visit("offset", m.offset);
    visit("size", m.size);
}

template <Is<RaidSet> S, class Visit>
void fields(S& r, Visit&& visit) {
    visit("existence", r.existence);
    visit("name", r.name);
    visit("serial", r.serial);
    visit("size", r.size);
    visit("state", r.state);
    visit("level", r.level);
    visit("backup", r.backup);
    visit("extraFlags", r.extraFlags);
    visit("attribute", r.attribute);
    visit("rebuildSlot", r.rebuildSlot);
    visit("rebuildPosition", r.rebuildPosition);
    visit("password", r.password);
    visit("secondText", r.secondText);
    visit("members", r.members);
    visit("media", r.media);
}

template <Is<ControllerStatus> S, class Visit>
void fields(S& c, Visit&& visit) {
    visit("firstStatusByte", c.firstStatusByte);
    visit("modeBits", c.modeBits);
    visit("statusWord", c.statusWord);
    visit("featureFlags", c.featureFlags);
    visit("firstText", c.firstText);
    visit("secondText", c.secondText);
}

template <Is<Presented> S, class Visit>
void fields(S& p, Visit&& visit) {
    visit("controller", p.controller);
    visit("kind", p.kind);
    visit("index", p.index);
}

template <Is<DriveFaults> S, class Visit>
void fields(S& f, Visit&& visit) {
    visit("readFails", f.readFails);
    visit("writeFails", f.writeFails);
    visit("identifyFails", f.identifyFails);
    visit("answerOnRead", f.answerOnRead);
    visit("wrongSequence", f.wrongSequence);
    visit("wrongClass", f.wrongClass);
    visit("wrongCode", f.wrongCode);
    visit("wrongTarget", f.wrongTarget);
    visit("replyStatus", f.replyStatus);
    visit("dropNextConfiguration", f.dropNextConfiguration);
    visit("unreadableSectors", f.unreadableSectors);
}

template <Is<FlashProgram> S, class Visit>
void fields(S& p, Visit&& visit) {
    visit("address", p.address);
    visit("length", p.length);
}

// Nested records, lists and enumerations need nothing special here, as the visitor picks the
// overload for each member's own type.
template <Is<Controller> S, class Visit>
void fields(S& c, Visit&& visit) {
    visit("id", c.id);
    visit("ports", c.ports);
    visit("raids", c.raids);
    visit("status", c.status);
    visit("eventFlags", c.eventFlags);
    visit("flash", c.flash);
    visit("pendingNames", c.pendingNames);
}

// Tests whether a fields overload accepts S by trying it with a visitor that does nothing. Port,
// SpiFlash and Drive have none, so the generic templates below leave them to their own functions.
template <class S>
concept HasFields = requires(S& s) { fields(s, [](const char*, auto&) {}); };

template <class S>
    requires HasFields<const S>
void to_json(json& j, const S& s) {
    j = json::object();
    // The assignment calls to_json for the member's type, which is how nested records are written
    // in turn.
    fields(s, [&j](const char* key, const auto& value) { j[key] = value; });
}

namespace {

template <class S>
    requires HasFields<S>
void read(const Field& f, S& s) {
    // Resets first, so that a key missing from the file means the default and not what the target
    // held before. An empty object thus reads as a default record.
    s = S{};
    fields(s, [&f](const char* key, auto& value) { readIfPresent(f, key, value); });
}

}  // namespace

void to_json(json& j, const Port& port) {
    // All four keys are written even for a port without a disk, where "disk" is null, because the
    // reader demands each of them.
    j = json{{"state", port.state}, {"first", port.first}, {"second", port.second}, {"disk", nullptr}};
    if (port.disk) j["disk"] = *port.disk;
}

void to_json(json& j, const SpiFlash& flash) {
    json pages = json::object();
    // Only the pages present in the map are written, each as one hex string under its decimal page
    // number.
    for (const auto& [number, bytes] : flash.pages) pages[std::to_string(number)] = toHex(bytes.data(), bytes.size());
    j = json{{"size", flash.size},
             {"pages", pages},
             {"eraseBusyPolls", flash.eraseBusyPolls},
             {"programBusyPolls", flash.programBusyPolls},
             {"busyPollsLeft", flash.busyPollsLeft},
             {"failingOpcode", flash.failingOpcode},
             {"programs", flash.programs}};
}

void to_json(json& j, const Drive& drive) {
    j = json{{"kind", drive.kind}, {"faults", drive.faults}, {"wakeSteps", drive.wakeSteps}};
    // Only the part that belongs to the kind is written, and the reader asks for it under the same
    // condition. Change both sides together.
    if (drive.kind == DriveKind::Plain) j["plain"] = drive.plain;
    if (drive.kind == DriveKind::Presented) j["presented"] = drive.presented;
    // An explicit array, so that no pending sectors are written as [] and not as null, which the
    // reader would refuse as no list.
    json pending = json::array();
    for (const auto& [lba, p] : drive.pending)
        pending.push_back({{"lba", lba},
                           {"written", toHex(p.written)},
                           {"reply", p.reply ? json(toHex(*p.reply)) : json(nullptr)},
                           {"readsSinceWrite", p.readsSinceWrite}});
    j["pending"] = pending;
}

namespace {

void read(const Field& f, Port& port) {
    port = Port{};
    read(f.at("state"), port.state);
    read(f.at("first"), port.first);
    read(f.at("second"), port.second);
    const Field disk = f.at("disk");
    // emplace creates the disk that read then fills; a null leaves the optional empty, as the
    // reset above made it.
    if (!disk.value().is_null()) read(disk, port.disk.emplace());
}

// Every key may be absent, but size has to be read before the pages, as the valid page numbers
// follow from it.
void read(const Field& f, SpiFlash& flash) {
    flash = SpiFlash{};
    readIfPresent(f, "size", flash.size);
    readIfPresent(f, "failingOpcode", flash.failingOpcode);
    readIfPresent(f, "programs", flash.programs);
    // The three poll counts share a loop so that each gets the same check against negative values,
    // which the integer reader lets through for an int.
    const std::pair<const char*, int*> pollCounts[] = {{"eraseBusyPolls", &flash.eraseBusyPolls},
                                                       {"programBusyPolls", &flash.programBusyPolls},
                                                       {"busyPollsLeft", &flash.busyPollsLeft}};
    for (const auto& [key, polls] : pollCounts) {
        readIfPresent(f, key, *polls);
        if (*polls < 0) f.at(key).fail("is below 0");
    }
    if (!f.has("pages")) return;
    const Field pages = f.at("pages");
    for (const auto& [key, value] : pages.members()) {
        // The division leaves the number of whole pages, so a remainder at the end of the flash is
        // not addressable and a size below one page allows no pages.
        const uint64_t number = numberFromKey(pages, key, flash.size / kFlashPageSize);
        std::vector<uint8_t> bytes(kFlashPageSize);
        // A page must be given in full; the length check in readHex refuses a partial one.
        readHex(value, bytes.data(), bytes.size());
        flash.pages[static_cast<uint32_t>(number)] = std::move(bytes);
    }
}

void read(const Field& f, PendingSector& pending) {
    pending.written = readSector(f.at("written"));
    const Field reply = f.at("reply");
    // A null reply leaves pending.reply as it was. Unlike the reader for a Drive, this one does
    // not reset its target first.
    if (!reply.value().is_null()) pending.reply = readSector(reply);
    read(f.at("readsSinceWrite"), pending.readsSinceWrite);
}

void read(const Field& f, Drive& drive) {
    drive = Drive{};
    read(f.at("kind"), drive.kind);
    read(f.at("faults"), drive.faults);
    readIfPresent(f, "wakeSteps", drive.wakeSteps);
    // The kind decides which part is required. A part that belongs to another kind is ignored if
    // the file has it.
    if (drive.kind == DriveKind::Plain) read(f.at("plain"), drive.plain);
    if (drive.kind == DriveKind::Presented) read(f.at("presented"), drive.presented);
    if (!f.has("pending")) return;
    for (const Field& entry : f.at("pending").elements()) {
        uint64_t lba = 0;
        read(entry.at("lba"), lba);
        // The same object holds the map key and the entry's fields, so "lba" is taken out first
        // and the overload for PendingSector reads the rest.
        read(entry, drive.pending[lba]);
    }
}

}  // namespace

json toJson(const DriveSetData& data) {
    return json{{"format", kFormat},
                {"serialCounter", data.serialCounter},
                {"strictWakeup", data.strictWakeup},
                {"drives", data.drives},
                {"controllers", data.controllers}};
}

DriveSetData fromJson(const json& j) {
    const Field state(j, "");
    // Comes before all other fields, so that a file of another format is refused for that reason
    // and not for the first field that happens to differ.
    if (readText(state.at("format")) != kFormat) state.at("format").fail("is not " + std::string(kFormat));
    DriveSetData data;
    read(state.at("serialCounter"), data.serialCounter);
    readIfPresent(state, "strictWakeup", data.strictWakeup);
    read(state.at("drives"), data.drives);
    read(state.at("controllers"), data.controllers);
    return data;
}

// --- The directory -----------------------------------------------------------------

namespace {

// Call it straight after the failing operation, since later library calls may overwrite errno.
[[noreturn]] void failWithErrno(const std::string& what, const std::filesystem::path& file) {
    throw StateError(what + " " + corvan::Utf8FromPath(file) + ": " + std::strerror(errno));
}

// Takes in the text without keeping anything: only where the parser gave up.
class StoppingPlace : public nlohmann::json_sax<json> {
public:
    // Stays 0 unless the parser reports an error.
    std::size_t charactersRead = 0;

    // Returning true from these callbacks tells the parser to carry on.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const json::exception&) override {
        // The false below ends the parse, so this is the place of the first error.
        charactersRead = position;
        return false;
    }
};

// "line L, column C" of the last character the parser read, counted as in
// its own parse errors.
std::string placeOfParseFailure(const std::string& text) {
    StoppingPlace place;
    json::sax_parse(text, &place);
    // The cap keeps the view inside the text if the reported position lies past its end.
    const std::string_view read(text.data(), std::min(place.charactersRead, text.size()));
    const size_t lastBreak = read.rfind('\n');
    const size_t column = lastBreak == std::string_view::npos ? read.size() : read.size() - lastBreak - 1;
    const auto line = std::count(read.begin(), read.end(), '\n') + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

json parseState(const std::string& text) {
    try {
        // Syntax errors pass through uncaught, as their message already tells line and column.
        // Only the out-of-range case pays for a second parse to find its place.
        return json::parse(text);
    } catch (const json::out_of_range& e) {  // a number beyond a double's range comes without its place
        throw StateError(std::string(e.what()) + " at " + placeOfParseFailure(text));
    }
}

}  // namespace

// Only remembers the path. The directory is neither created nor checked, and save fails if it does
// not exist.
StateDirectory::StateDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}

bool StateDirectory::hasState() const { return std::filesystem::exists(stateFile()); }

StateDirectory::Lock::Lock(const std::filesystem::path& lockFile)
    : lock_(std::make_unique<corvan::ExclusiveFileLock>(lockFile)) {
    // Throwing here means that a Lock object that exists holds the lock.
    if (!lock_->held()) throw StateError(lock_->failure());
}

// Defined here because the header only forward-declares ExclusiveFileLock, and unique_ptr needs
// the complete type to delete it.
StateDirectory::Lock::~Lock() = default;

DriveSet StateDirectory::load() const {
    const auto file = stateFile();
    std::ifstream in(file);
    if (!in) failWithErrno("cannot read", file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return DriveSet(fromJson(parseState(text)));
    } catch (const std::exception& e) {  // the text, a field or the set as a whole
        // Puts the file's name before the inner message, giving "DIR/state.json: drives[0].kind:
        // is missing".
        throw StateError(corvan::Utf8FromPath(file) + ": " + e.what());
    }
}

void StateDirectory::save(const DriveSet& set) const {
    const auto file = stateFile();
    auto temporary = file;
    // The new file lies in the same directory, hence normally on the same file system, where a
    // rename can replace the old file in one step. Until then state.json keeps its old content,
    // and a leftover .new file is truncated by the next save.
    temporary += ".new";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        // Text that is no UTF-8 (set through the API) must not stop the save.
        out << toJson(set.data()).dump(1, ' ', false, json::error_handler_t::replace) << '\n';
        // Pushes the buffer out before the check. Otherwise a full disk might only show in the
        // destructor, which reports nothing, and the truncated file would replace the good one.
        out.flush();
        if (!out) failWithErrno("cannot write", temporary);
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) throw StateError("cannot replace " + corvan::Utf8FromPath(file) + ": " + error.message());
}

FileStamp StateDirectory::stamp() const {
    const auto version = corvan::ReadFileVersion(stateFile());
    // A file whose version cannot be read gives the default stamp, so two such results compare
    // equal.
    return version ? FileStamp{version->identity, version->modifiedNs, version->size} : FileStamp{};
}

}  // namespace emu
