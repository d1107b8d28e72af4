#include "state_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "files.h"

namespace emu {

using nlohmann::json;

// --- Sectors and media --------------------------------------------------------

namespace {

constexpr const char* kFormat = "corvan-emu-1";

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

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    throw Error("a sector holds a character that is no hex digit");
}

void fromHex(const std::string& text, uint8_t* bytes, size_t length, const char* what) {
    if (text.size() != 2 * length) throw Error(std::string(what) + " is not " + std::to_string(length) + " bytes long");
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(hexDigit(text[2 * i]) << 4 | hexDigit(text[2 * i + 1]));
}

Sector fromHex(const std::string& text) {
    Sector s{};
    fromHex(text, s.data(), s.size(), "a sector");
    return s;
}

uint64_t lbaFromKey(const std::string& key) {
    if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos)
        throw Error("\"" + key + "\" is no sector number");
    return std::stoull(key);
}

}  // namespace

void to_json(json& j, const SectorMedia& media) {
    json sectors = json::object();
    for (const auto& [lba, content] : media.storedSectors()) sectors[std::to_string(lba)] = toHex(content);
    j = json{{"sectorCount", media.sectorCount()}, {"sectors", sectors}};
}

void from_json(const json& j, SectorMedia& media) {
    media = SectorMedia(j.at("sectorCount").get<uint64_t>());
    for (const auto& [key, value] : j.at("sectors").items()) {
        const uint64_t lba = lbaFromKey(key);
        if (lba >= media.sectorCount()) throw Error("sector " + key + " lies beyond the end of its drive");
        media.setSector(lba, fromHex(value.get<std::string>()));
    }
}

// --- Records --------------------------------------------------------------------

NLOHMANN_JSON_SERIALIZE_ENUM(PresentedKind, {{PresentedKind::SingleDisk, "disk"}, {PresentedKind::RaidSet, "raid"}})
NLOHMANN_JSON_SERIALIZE_ENUM(DriveKind,
                             {{DriveKind::Empty, "empty"}, {DriveKind::Plain, "plain"}, {DriveKind::Presented, "presented"}})

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SmartAttribute, id, flags, current, worst, threshold, raw)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Disk, model, serial, sectors, backupSupport, attribute, smart, media)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Membership, flag, raidSlot, memberIndex)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RaidMember, present, attribute, membershipSlot, port, offset, size)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RaidSet, existence, name, serial, size, state, level, backup,
                                                extraFlags, attribute, rebuildSlot, rebuildPosition, password,
                                                secondText, members, media)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ControllerStatus, firstStatusByte, modeBits, statusWord,
                                                featureFlags, firstText, secondText)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Presented, controller, kind, index)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DriveFaults, readFails, writeFails, identifyFails, answerOnRead,
                                                wrongSequence, wrongClass, wrongCode, wrongTarget, replyStatus)

void to_json(json& j, const Port& port) {
    j = json{{"state", port.state}, {"first", port.first}, {"second", port.second}, {"disk", nullptr}};
    if (port.disk) j["disk"] = *port.disk;
}

void from_json(const json& j, Port& port) {
    port = Port{};
    j.at("state").get_to(port.state);
    j.at("first").get_to(port.first);
    j.at("second").get_to(port.second);
    if (!j.at("disk").is_null()) port.disk = j.at("disk").get<Disk>();
}

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FlashProgram, address, length)

void to_json(json& j, const SpiFlash& flash) {
    json pages = json::object();
    for (const auto& [number, bytes] : flash.pages) pages[std::to_string(number)] = toHex(bytes.data(), bytes.size());
    j = json{{"size", flash.size},
             {"pages", pages},
             {"eraseBusyPolls", flash.eraseBusyPolls},
             {"programBusyPolls", flash.programBusyPolls},
             {"busyPollsLeft", flash.busyPollsLeft},
             {"failingOpcode", flash.failingOpcode},
             {"programs", flash.programs}};
}

void from_json(const json& j, SpiFlash& flash) {
    flash = SpiFlash{};
    flash.size = j.value("size", flash.size);
    flash.eraseBusyPolls = j.value("eraseBusyPolls", flash.eraseBusyPolls);
    flash.programBusyPolls = j.value("programBusyPolls", flash.programBusyPolls);
    flash.busyPollsLeft = j.value("busyPollsLeft", flash.busyPollsLeft);
    flash.failingOpcode = j.value("failingOpcode", flash.failingOpcode);
    flash.programs = j.value("programs", flash.programs);
    if (flash.eraseBusyPolls < 0 || flash.programBusyPolls < 0 || flash.busyPollsLeft < 0)
        throw Error("a flash's busy poll count is below 0");
    const json pages = j.value("pages", json::object());
    for (const auto& [key, value] : pages.items()) {
        const uint64_t number = lbaFromKey(key);
        if (number >= flash.size / kFlashPageSize) throw Error("flash page " + key + " lies beyond the end of the flash");
        std::vector<uint8_t> bytes(kFlashPageSize);
        fromHex(value.get<std::string>(), bytes.data(), bytes.size(), "a flash page");
        flash.pages[static_cast<uint32_t>(number)] = std::move(bytes);
    }
}

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Controller, id, ports, raids, status, eventFlags, flash, pendingNames)

void to_json(json& j, const Drive& drive) {
    j = json{{"kind", drive.kind}, {"faults", drive.faults}, {"wakeSteps", drive.wakeSteps}};
    if (drive.kind == DriveKind::Plain) j["plain"] = drive.plain;
    if (drive.kind == DriveKind::Presented) j["presented"] = drive.presented;
    json pending = json::array();
    for (const auto& [lba, p] : drive.pending)
        pending.push_back({{"lba", lba},
                           {"written", toHex(p.written)},
                           {"reply", p.reply ? json(toHex(*p.reply)) : json(nullptr)},
                           {"readsSinceWrite", p.readsSinceWrite}});
    j["pending"] = pending;
}

void from_json(const json& j, Drive& drive) {
    drive = Drive{};
    j.at("kind").get_to(drive.kind);
    j.at("faults").get_to(drive.faults);
    drive.wakeSteps = j.value("wakeSteps", uint8_t{0});
    if (drive.kind == DriveKind::Plain) j.at("plain").get_to(drive.plain);
    if (drive.kind == DriveKind::Presented) j.at("presented").get_to(drive.presented);
    for (const json& p : j.value("pending", json::array())) {
        PendingSector pending;
        pending.written = fromHex(p.at("written").get<std::string>());
        if (!p.at("reply").is_null()) pending.reply = fromHex(p.at("reply").get<std::string>());
        pending.readsSinceWrite = p.at("readsSinceWrite").get<int>();
        drive.pending[p.at("lba").get<uint64_t>()] = pending;
    }
}

json toJson(const DriveSetData& data) {
    return json{{"format", kFormat},
                {"serialCounter", data.serialCounter},
                {"strictWakeup", data.strictWakeup},
                {"drives", data.drives},
                {"controllers", data.controllers}};
}

DriveSetData fromJson(const json& j) {
    try {
        if (j.at("format") != kFormat) throw Error("the state is not in the format " + std::string(kFormat));
        DriveSetData data;
        j.at("serialCounter").get_to(data.serialCounter);
        data.strictWakeup = j.value("strictWakeup", false);
        j.at("drives").get_to(data.drives);
        j.at("controllers").get_to(data.controllers);
        return data;
    } catch (const json::exception& e) {
        throw Error(std::string("the state does not hold a drive set: ") + e.what());
    }
}

// --- The directory -----------------------------------------------------------------

namespace {

[[noreturn]] void failWithErrno(const std::string& what, const std::filesystem::path& file) {
    throw StateError(what + " " + file.string() + ": " + std::strerror(errno));
}

}  // namespace

StateDirectory::StateDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}

bool StateDirectory::hasState() const { return std::filesystem::exists(stateFile()); }

StateDirectory::Lock::Lock(const std::filesystem::path& lockFile)
    : lock_(std::make_unique<corvan::ExclusiveFileLock>(lockFile)) {
    if (!lock_->held()) throw StateError(lock_->failure());
}

StateDirectory::Lock::~Lock() = default;

DriveSet StateDirectory::load() const {
    const auto file = stateFile();
    std::ifstream in(file);
    if (!in) failWithErrno("cannot read", file);
    try {
        return DriveSet(fromJson(json::parse(in)));
    } catch (const json::exception& e) {
        throw StateError(file.string() + ": " + e.what());
    } catch (const Error& e) {
        throw StateError(file.string() + ": " + e.what());
    }
}

void StateDirectory::save(const DriveSet& set) const {
    const auto file = stateFile();
    auto temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        // Text that is no UTF-8 (set through the API) must not stop the save.
        out << toJson(set.data()).dump(1, ' ', false, json::error_handler_t::replace) << '\n';
        out.flush();
        if (!out) failWithErrno("cannot write", temporary);
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) throw StateError("cannot replace " + file.string() + ": " + error.message());
}

FileStamp StateDirectory::stamp() const {
    const auto version = corvan::ReadFileVersion(stateFile());
    return version ? FileStamp{version->identity, version->modifiedNs, version->size} : FileStamp{};
}

}  // namespace emu
