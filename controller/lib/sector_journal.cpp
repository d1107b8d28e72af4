// The sector journal: one small text file per saved sector, written to a
// temporary name, synced and renamed into place, so that an entry is either
// whole or absent.
#include "sector_journal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "corvan_wire.h"
#include "drive_lock.h"
#include "files.h"
#include "library_state.h"
#include "transport.h"

namespace corvan {

namespace fs = std::filesystem;

namespace {

// Each format an entry was written in; the last is the one written now.
enum class Format {
    NoFingerprint = 1,  // the first format
    Lba0Fingerprint,    // LBA 1 in the fingerprint only behind a protective MBR
    Lba01Fingerprint,
};
constexpr Format kFormatNow = Format::Lba01Fingerprint;
constexpr const char* kEntryHeader = "corvan-sector-journal";  // then the format's number
constexpr const char* kEntrySuffix = ".entry";
constexpr int kMaxEntriesPerName = 1000;
constexpr const char* kTempSuffix = kReplacementSuffix;
constexpr int kRestoreAttempts = 3;
constexpr unsigned kRestoreRetryMs = 10;
// Where a command sector can lie: the low byte of a partition start, minus 1.
constexpr uint32_t kFirstCommandSector = 1;
constexpr uint32_t kLastCommandSector = 254;
// The highest order an entry holds: a new entry never goes past it (it ties
// instead, and a tie chooses nothing), and an entry above it is damaged.
constexpr uint32_t kLastOrder = UINT32_MAX - 1;
// A drive whose device path is longer is left alone; it bounds an entry file.
constexpr size_t kMaxPathBytes = 4096;
// The largest entry file: the path in hex, and room for every other field.
constexpr uintmax_t kMaxEntryBytes = 2 * kMaxPathBytes + 2048;

std::string g_journalDirectory;

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// --- Entries -----------------------------------------------------------------

struct JournalEntry {
    DriveIdentity drive;
    std::string fingerprint;  // of a drive without model and serial (see Fingerprints), as `format` takes it
    uint32_t sector = 0;
    uint32_t signatureWord = 0;  // the signature our frames carried
    SectorBytes backup{};
    Format format = kFormatNow;
    // Higher than that of every entry of the same drive and sector saved
    // before it; 0 in the earlier formats.
    uint32_t order = 0;
};

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

std::string Hex(const void* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<const uint8_t*>(bytes)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
std::string Hex(const std::string& text) { return Hex(text.data(), text.size()); }

std::optional<std::string> FromHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (char c : {hex[i], hex[i + 1]}) {
            const char* digit = std::strchr("0123456789abcdef", c);
            if (!c || !digit) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit - "0123456789abcdef");
        }
        out += static_cast<char>(value);
    }
    return out;
}

// --- Telling drives apart ---------------------------------------------------

// Whether IDENTIFY gave the drive's model or serial.
bool HasIdentity(const DriveIdentity& drive) {
    const auto given = [](const std::string& text) { return text.find_first_not_of(std::string(" \0", 2)) != std::string::npos; };
    return given(drive.model) || given(drive.serial);
}

std::string HashOf(const SectorBytes& lba0, const SectorBytes* lba1) {
    std::string covered(lba0.begin(), lba0.end());
    if (lba1) covered.append(lba1->begin(), lba1->end());
    const uint64_t hash = Fnv1a(covered);
    return Hex(&hash, sizeof hash);
}

// What tells a disk without model and serial from another: a hash of LBA 0
// (its MBR disk signature and partition table) and LBA 1 (on a GPT disk its
// disk GUID and size, behind a protective or a hybrid MBR alike); no exchange
// writes these. `earlier` is the hash that entries of the earlier format
// hold: of LBA 0, and of LBA 1 only behind a protective MBR. Both are empty,
// which proves nothing, when the sectors can't be read or LBA 0 holds no more
// than its boot signature.
struct Fingerprints {
    std::string now;
    std::string earlier;
};

Fingerprints DiskFingerprints(OpenDrive* drive) {
    SectorBytes lba0{}, lba1{};
    if (!ReadSector(drive, 0, lba0.data(), lba0.size())) return {};
    if (std::all_of(lba0.begin(), lba0.end() - 2, [](uint8_t b) { return b == 0; })) return {};
    const bool lba1Read = ReadSector(drive, wire::kSectorSize, lba1.data(), lba1.size());
    Fingerprints prints;
    if (lba1Read) prints.now = HashOf(lba0, &lba1);
    if (!IsProtectiveMbr(lba0.data()))
        prints.earlier = HashOf(lba0, nullptr);
    else if (lba1Read)
        prints.earlier = prints.now;
    return prints;
}

// A drive as the journal tells it from others.
struct DriveNow {
    DriveIdentity identity;
    Fingerprints fingerprints;  // only for a drive without model and serial
};

DriveNow LookAt(OpenDrive* drive) {
    DriveNow now{ReadDriveIdentity(drive), {}};
    if (!HasIdentity(now.identity)) now.fingerprints = DiskFingerprints(drive);
    return now;
}

// Whether `now` is certainly not the drive an entry was saved from: another
// path, model or serial, or for a drive without model and serial another
// fingerprint, where both are known.
bool Contradicts(const JournalEntry& entry, const DriveNow& now) {
    if (entry.drive != now.identity) return true;
    const std::string& print = entry.format == kFormatNow ? now.fingerprints.now : now.fingerprints.earlier;
    return !entry.fingerprint.empty() && !print.empty() && entry.fingerprint != print;
}

// --- Entry files ------------------------------------------------------------------

// A file name that no entry has yet: the drive and sector, and a number
// after them when that name is taken.
std::string FreeEntryName(const JournalEntry& entry) {
    if (entry.drive.devicePath.size() > kMaxPathBytes) return {};
    std::string key = entry.drive.devicePath + '\0' + entry.drive.model + '\0' + entry.drive.serial;
    if (!entry.fingerprint.empty()) key += '\0' + entry.fingerprint;
    const uint64_t hash = Fnv1a(key);
    const std::string stem = "sector-" + Hex(&hash, sizeof hash) + "-" + std::to_string(entry.sector);
    for (int n = 1; n <= kMaxEntriesPerName; ++n) {
        const std::string name = (n == 1 ? stem : stem + "-" + std::to_string(n)) + kEntrySuffix;
        std::error_code ec;
        if (!fs::exists(PathFromUtf8(g_journalDirectory) / name, ec) && !ec) return name;
    }
    return {};
}

// Every field is hex or decimal, so nothing that a drive reports can break
// the format; the last line checks the others.
std::string FormatEntry(const JournalEntry& entry) {
    std::ostringstream body;
    body << kEntryHeader << ' ' << static_cast<int>(kFormatNow) << '\n'
         << "path " << Hex(entry.drive.devicePath) << '\n'
         << "model " << Hex(entry.drive.model) << '\n'
         << "serial " << Hex(entry.drive.serial) << '\n'
         << "fingerprint " << entry.fingerprint << '\n'
         << "sector " << entry.sector << '\n'
         << "signature " << entry.signatureWord << '\n'
         << "backup " << Hex(entry.backup.data(), entry.backup.size()) << '\n'
         << "order " << entry.order << '\n';
    const uint64_t check = Fnv1a(body.str());
    body << "check " << Hex(&check, sizeof check) << '\n';
    return body.str();
}

// The value of the line `key value`; the value may be empty.
std::optional<std::string> Field(std::istream& lines, const std::string& key) {
    std::string line;
    if (!std::getline(lines, line) || line.compare(0, key.size() + 1, key + " ") != 0) return std::nullopt;
    return line.substr(key.size() + 1);
}

std::optional<uint32_t> Number(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 10 || !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const unsigned long long value = std::stoull(*text);
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<JournalEntry> ParseEntry(const std::string& text) {
    const size_t checkAt = text.rfind("check ");
    if (checkAt == std::string::npos) return std::nullopt;
    const uint64_t check = Fnv1a(text.substr(0, checkAt));
    if (text.substr(checkAt) != "check " + Hex(&check, sizeof check) + "\n") return std::nullopt;

    std::istringstream lines(text.substr(0, checkAt));
    const auto version = Number(Field(lines, kEntryHeader));
    if (!version || *version < static_cast<uint32_t>(Format::NoFingerprint) ||
        *version > static_cast<uint32_t>(kFormatNow))
        return std::nullopt;
    const auto format = static_cast<Format>(*version);
    const auto path = Field(lines, "path"), model = Field(lines, "model"), serial = Field(lines, "serial");
    const auto fingerprint = format == Format::NoFingerprint ? std::string() : Field(lines, "fingerprint");
    const auto sector = Number(Field(lines, "sector")), signature = Number(Field(lines, "signature"));
    const auto backup = Field(lines, "backup");
    const auto order = format == kFormatNow ? Number(Field(lines, "order")) : std::optional<uint32_t>(0);
    if (!path || !model || !serial || !fingerprint || !sector || !signature || !backup || !order) return std::nullopt;
    if (*sector < kFirstCommandSector || *sector > kLastCommandSector || *order > kLastOrder) return std::nullopt;

    const auto pathText = FromHex(*path), modelText = FromHex(*model), serialText = FromHex(*serial),
               backupBytes = FromHex(*backup);
    JournalEntry entry;
    if (!pathText || !modelText || !serialText || !backupBytes || backupBytes->size() != entry.backup.size())
        return std::nullopt;
    entry.drive = {*pathText, *modelText, *serialText};
    entry.fingerprint = *fingerprint;
    entry.sector = *sector;
    entry.signatureWord = *signature;
    entry.format = format;
    entry.order = *order;
    std::copy(backupBytes->begin(), backupBytes->end(), entry.backup.begin());
    return entry;
}

// An entry file is read only when it is a regular file no larger than an
// entry can be: a folder, a device or a pipe named like one is never opened.
std::optional<JournalEntry> LoadEntry(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxEntryBytes || ec) return std::nullopt;
    const auto text = ReadWholeFile(path);
    return text && text->size() <= kMaxEntryBytes ? ParseEntry(*text) : std::nullopt;
}

std::vector<fs::path> JournalFiles(const std::string& dir, const char* suffix) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(PathFromUtf8(dir), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == suffix) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

struct StoredEntry {
    std::string name;
    JournalEntry entry;
};

// The entries that the journal holds for this sector of this drive's path
// whose identity does not contradict the drive.
std::vector<StoredEntry> FindEntries(const DriveNow& drive, uint32_t sector) {
    std::vector<StoredEntry> found;
    for (const auto& file : JournalFiles(g_journalDirectory, kEntrySuffix)) {
        const auto entry = LoadEntry(file);
        if (entry && entry->sector == sector && !Contradicts(*entry, drive))
            found.push_back(StoredEntry{Utf8FromPath(file.filename()), *entry});
    }
    return found;
}

// Whether an entry holds something that reads like a controller's reply.
bool HoldsReply(const StoredEntry& saved) { return LooksLikeReply(saved.entry.backup.data(), saved.entry.signatureWord); }

// What goes back into a sector that holds nothing of anyone's: of the
// entries that may hold the drive's data, the one saved last. Our own
// requests and wake-up sectors never do, a reply only on a drive that did
// not answer as a controller.
SectorGuard::SavedChoice ChooseSaved(const std::vector<StoredEntry>& entries, bool driveAnswered) {
    const StoredEntry* last = nullptr;
    bool tie = false;
    for (const StoredEntry& s : entries) {
        if (IsOwnRequest(s.entry.backup.data(), s.entry.signatureWord) || (driveAnswered && HoldsReply(s))) continue;
        if (!last || s.entry.order > last->entry.order) {
            last = &s;
            tie = false;
        } else if (s.entry.order == last->entry.order && s.entry.backup != last->entry.backup) {
            tie = true;
        }
    }
    if (!last || tie) return {std::nullopt, tie};
    return {last->entry.backup, false};
}

// The order of a new entry among those the journal holds for its sector.
uint32_t NextOrder(const std::vector<StoredEntry>& entries) {
    uint32_t last = 0;
    for (const StoredEntry& e : entries) last = std::max(last, e.entry.order);
    return last < kLastOrder ? last + 1 : kLastOrder;
}

// What a command sector showed before an exchange.
enum class Held {
    DrivesData,
    OwnFrame,   // certainly ours (HoldsOwnFrame): nothing of the drive's
    ReplyLike,  // reads like a controller's reply: the drive's only on a drive that does not answer as a controller
};

Held HeldIn(const SectorBytes& sector, const std::string& devicePath, const std::vector<StoredEntry>& saved) {
    bool own = HoldsOwnFrame(sector.data(), devicePath);
    bool reply = LooksLikeReply(sector.data(), Library().signatureWord);
    for (const StoredEntry& s : saved) {  // frames of the run that saved them
        own = own || IsOwnRequest(sector.data(), s.entry.signatureWord);
        reply = reply || LooksLikeReply(sector.data(), s.entry.signatureWord);
    }
    return own ? Held::OwnFrame : reply ? Held::ReplyLike : Held::DrivesData;
}

// An entry goes once its content is back, and the folder with the last one.
void RemoveEntry(const std::string& name) {
    RemoveFileDurably(g_journalDirectory, name);
    RemoveFolderIfEmpty(g_journalDirectory);
}

// --- Putting a sector back -------------------------------------------------

int64_t OffsetOf(uint32_t sector) { return static_cast<int64_t>(sector) * wire::kSectorSize; }

bool ReadsBackAs(OpenDrive* drive, uint32_t sector, const SectorBytes& expected) {
    SectorBytes now{};
    return ReadSector(drive, OffsetOf(sector), now.data(), now.size()) && now == expected;
}

// Writes `content` and reads it back, a few times if need be.
bool PutBack(OpenDrive* drive, uint32_t sector, const SectorBytes& content) {
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        if (attempt > 0) LibrarySleep(kRestoreRetryMs);
        WriteSector(drive, OffsetOf(sector), content.data(), content.size());
        if (ReadsBackAs(drive, sector, content)) return true;
    }
    return false;
}

enum class Outcome {
    Restored,
    AlreadyBack,
    ControllersFrame,
    DriveAbsent,
    OtherDrive,
    SectorUnreadable,
    NewerData,
    SeveralFit,
    CannotSaveSector,
    RestoreFailed
};

// Whether `path` is one of the machine's drives 0-15 now: an entry never
// sends a write anywhere else.
bool IsCurrentDrive(const std::string& path) {
    const DriveBackend* backend = CurrentDriveBackend();
    for (int number = 0; backend && number < kMaxDrives; ++number)
        if (backend->devicePath(number) == path) return true;
    return false;
}

Outcome RestoreEntry(const JournalEntry& entry) {
    auto drive = IsCurrentDrive(entry.drive.devicePath) ? OpenDevicePath(entry.drive.devicePath.c_str()) : nullptr;
    if (!drive) return Outcome::DriveAbsent;
    if (Contradicts(entry, LookAt(drive.get()))) return Outcome::OtherDrive;
    SectorBytes now{};
    if (!ReadSector(drive.get(), OffsetOf(entry.sector), now.data(), now.size())) return Outcome::SectorUnreadable;
    if (now == entry.backup) return Outcome::AlreadyBack;
    if (!IsOwnSector(now.data(), entry.signatureWord)) return Outcome::NewerData;
    // Our frame or a reply in the sector: it is settled as after an
    // exchange, under a guard that keeps what the sector shows should that
    // be the drive's. Whether a reply is the drive's data only the drive
    // can tell: it is asked whether it is a controller.
    SectorGuard guard(drive.get(), entry.sector, now);
    if (!guard.ready()) return Outcome::CannotSaveSector;
    const bool controller = guard.repliesTakePart() && AnswersAsController(drive.get(), entry.sector);
    switch (guard.restore(controller)) {
        case SectorGuard::Result::DrivesContentBack: return Outcome::NewerData;
        case SectorGuard::Result::SavedContentBack: return Outcome::Restored;
        case SectorGuard::Result::NothingOfTheDrives: return Outcome::ControllersFrame;
        case SectorGuard::Result::SavedContentLeft: return Outcome::SeveralFit;
        default: return Outcome::RestoreFailed;
    }
}

const char* LeftReason(Outcome outcome) {
    switch (outcome) {
        case Outcome::DriveAbsent: return "the drive is not there";
        case Outcome::OtherDrive: return "another drive is there now";
        case Outcome::SectorUnreadable: return "the sector cannot be read";
        case Outcome::NewerData: return "it holds data written since";
        case Outcome::SeveralFit: return "more than one saved content fits this disk, nothing shows which is its own";
        case Outcome::CannotSaveSector: return "what it holds now cannot be saved first";
        default: return "writing it back failed";
    }
}

void ReportOutcome(std::ostream& report, const JournalEntry& entry, Outcome outcome, const fs::path& file) {
    const std::string where =
        "sector " + std::to_string(entry.sector) + " of " + entry.drive.devicePath;
    if (outcome == Outcome::Restored)
        report << "Sector journal: restored " << where << ".\n";
    else if (outcome == Outcome::AlreadyBack)
        report << "Sector journal: " << where << " already holds its saved content.\n";
    else if (outcome == Outcome::ControllersFrame)
        report << "Sector journal: the saved content of " << where
               << " is the controller's own frame, not the drive's data; it is not written back.\n";
    else
        report << "Sector journal: left " << where << " alone (" << LeftReason(outcome)
               << "); its saved content stays in " << Utf8FromPath(file) << ".\n";
}

}  // namespace

void SetJournalDirectory(const std::string& path) { g_journalDirectory = path; }

const std::string& JournalDirectory() { return g_journalDirectory; }

DriveIdentity ReadDriveIdentity(OpenDrive* drive) {
    DriveIdentity identity{drive->devicePath(), {}, {}};
    SMART_IN_PARAMS in{};
    in.bufferSize = kIdentifyDataSize;
    in.registers.sectorCount = 1;
    in.registers.driveHead = 0xA0;
    in.registers.command = kAtaIdentifyDevice;
    std::array<uint8_t, kSmartOutSize> out{};
    if (drive->smartReceive(in, out.data(), out.size())) {
        const auto* data = reinterpret_cast<const char*>(out.data() + kSmartOutHeaderSize);
        identity.model.assign(data + 54, 40);
        identity.serial.assign(data + 20, 20);
    }
    return identity;
}

bool IsOwnSector(const uint8_t* sector, uint32_t signatureWord) {
    return IsOwnRequest(sector, signatureWord) || LooksLikeReply(sector, signatureWord);
}

JournalRestoreResult RestoreJournal(std::ostream& report) {
    JournalRestoreResult result;
    const std::string& dir = g_journalDirectory;
    if (dir.empty()) return result;
    const DriveLock lock;
    if (!lock.held()) {
        report << "Sector journal: the drives are in use by another program; nothing is restored now.\n";
        result.left = static_cast<int>(JournalFiles(dir, kEntrySuffix).size());
        return result;
    }
    BuildCrcTable();  // asking a drive whether it is a controller sends a frame
    // A temporary file is an entry whose writing was cut short; nothing was
    // written to its drive then.
    for (const auto& temp : JournalFiles(dir, kTempSuffix)) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(temp, ec))) fs::remove(temp, ec);
    }

    for (const auto& file : JournalFiles(dir, kEntrySuffix)) {
        std::error_code ec;
        if (!fs::exists(file, ec) && !ec) continue;  // settled with another entry of its sector
        const auto entry = LoadEntry(file);
        if (!entry) {
            report << "Sector journal: " << Utf8FromPath(file) << " cannot be read; it is left in place.\n";
            ++result.left;
            continue;
        }
        const Outcome outcome = RestoreEntry(*entry);
        ReportOutcome(report, *entry, outcome, file);
        // A restored sector's entries, and a controller's, are gone with the guard that settled them.
        if (outcome == Outcome::AlreadyBack) RemoveFileDurably(dir, Utf8FromPath(file.filename()));
        if (outcome == Outcome::Restored || outcome == Outcome::AlreadyBack || outcome == Outcome::ControllersFrame) {
            ++(outcome == Outcome::ControllersFrame ? result.dropped : result.restored);
        } else {
            ++result.left;
        }
    }
    RemoveFolderIfEmpty(dir);
    return result;
}

JournalRestoreResult RestoreJournal() { return RestoreJournal(std::cerr); }

SectorGuard::SectorGuard(OpenDrive* drive, uint32_t sector, const SectorBytes& backup)
    : drive_(drive), sector_(sector), backup_(backup) {
    const bool journal = !g_journalDirectory.empty();
    const DriveNow now = journal ? LookAt(drive) : DriveNow{};
    const std::vector<StoredEntry> saved = journal ? FindEntries(now, sector) : std::vector<StoredEntry>{};
    const Held held = HeldIn(backup, drive->devicePath(), saved);
    ownFrame_ = held == Held::OwnFrame;
    replyLike_ = held == Held::ReplyLike;
    if (held != Held::DrivesData) {
        // What an exchange cut short saved lies under our frame; which one
        // depends on whether the drive answers as a controller.
        for (const StoredEntry& s : saved) savedNames_.push_back(s.name);
        ifAnswered_ = ChooseSaved(saved, true);
        ifSilent_ = ChooseSaved(saved, false);
        repliesTakePart_ = replyLike_ || std::any_of(saved.begin(), saved.end(), HoldsReply);
    }
    if (!journal || ownFrame_) return;  // nothing of the drive's to save
    // A back-up of its own, even when the journal holds this sector already:
    // an entry only ever holds the content that it was written with.
    const JournalEntry entry{now.identity, now.fingerprints.now, sector, Library().signatureWord,
                             backup,       kFormatNow,           NextOrder(saved)};
    entryName_ = FreeEntryName(entry);
    ready_ = !entryName_.empty() && ReplaceFileDurably(g_journalDirectory, entryName_, FormatEntry(entry));
    if (!ready_)
        std::cerr << "Sector journal: cannot save sector " << sector << " of " << entry.drive.devicePath << " in "
                  << g_journalDirectory << "; the drive is left alone.\n";
}

bool SectorGuard::writeBack(const SectorBytes& content) {
    if (g_journalDirectory.empty()) return WriteSector(drive_, OffsetOf(sector_), content.data(), content.size());
    return PutBack(drive_, sector_, content);
}

SectorGuard::Result SectorGuard::restore(bool driveAnswered) {
    // A reply is the controller's only on a drive that answers as one.
    if (!ownFrame_ && !(replyLike_ && driveAnswered)) {
        if (!writeBack(backup_)) return Result::Failed;
        if (!entryName_.empty()) RemoveEntry(entryName_);
        return Result::DrivesContentBack;
    }
    if (!entryName_.empty()) RemoveEntry(entryName_);
    const SavedChoice& choice = driveAnswered ? ifAnswered_ : ifSilent_;
    if (choice.tie) return Result::SavedContentLeft;
    if (choice.content && !writeBack(*choice.content)) return Result::Failed;
    // Every entry of the sector is settled: the content put back, those it
    // supersedes, and frames and replies that were never the drive's.
    for (const std::string& name : savedNames_) RemoveEntry(name);
    return choice.content ? Result::SavedContentBack : Result::NothingOfTheDrives;
}

}  // namespace corvan
