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

constexpr const char* kEntryHeader = "corvan-sector-journal 2";
constexpr const char* kFirstEntryHeader = "corvan-sector-journal 1";  // written without a fingerprint
constexpr const char* kEntrySuffix = ".entry";
constexpr int kMaxEntriesPerName = 1000;
constexpr const char* kTempSuffix = kReplacementSuffix;
constexpr int kRestoreAttempts = 3;
constexpr unsigned kRestoreRetryMs = 10;
// Where a command sector can lie: the low byte of a partition start, minus 1.
constexpr uint32_t kFirstCommandSector = 1;
constexpr uint32_t kLastCommandSector = 254;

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
    std::string fingerprint;  // of a drive without model and serial (see DiskFingerprint)
    uint32_t sector = 0;
    uint32_t signatureWord = 0;  // the signature our frames carried
    SectorBytes backup{};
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

// What tells a disk without model and serial from another: a hash of LBA 0
// (its MBR disk signature and partition table) and, on a GPT disk, of LBA 1
// (its disk GUID and size); no exchange writes these. Empty, which proves
// nothing, when they can't be read or LBA 0 holds no more than its boot
// signature.
std::string DiskFingerprint(OpenDrive* drive) {
    SectorBytes lba0{}, lba1{};
    if (!ReadSector(drive, 0, lba0.data(), lba0.size())) return {};
    if (std::all_of(lba0.begin(), lba0.end() - 2, [](uint8_t b) { return b == 0; })) return {};
    std::string covered(lba0.begin(), lba0.end());
    if (IsProtectiveMbr(lba0.data())) {
        if (!ReadSector(drive, wire::kSectorSize, lba1.data(), lba1.size())) return {};
        covered.append(lba1.begin(), lba1.end());
    }
    const uint64_t hash = Fnv1a(covered);
    return Hex(&hash, sizeof hash);
}

// A drive as the journal tells it from others.
struct DriveNow {
    DriveIdentity identity;
    std::string fingerprint;  // only for a drive without model and serial
};

DriveNow LookAt(OpenDrive* drive) {
    DriveNow now{ReadDriveIdentity(drive), {}};
    if (!HasIdentity(now.identity)) now.fingerprint = DiskFingerprint(drive);
    return now;
}

enum class Match { Same, Other, Unproven };

// Whether `now` is the drive an entry was saved from: the same path and
// identity, and for a drive without model and serial the same fingerprint.
Match Compare(const JournalEntry& entry, const DriveNow& now) {
    if (entry.drive != now.identity) return Match::Other;
    if (HasIdentity(now.identity)) return Match::Same;
    if (entry.fingerprint.empty() || now.fingerprint.empty()) return Match::Unproven;
    return entry.fingerprint == now.fingerprint ? Match::Same : Match::Other;
}

// --- Entry files ------------------------------------------------------------------

// A file name that no entry has yet: the drive and sector, and a number
// after them when that name is taken.
std::string FreeEntryName(const JournalEntry& entry) {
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
    body << kEntryHeader << '\n'
         << "path " << Hex(entry.drive.devicePath) << '\n'
         << "model " << Hex(entry.drive.model) << '\n'
         << "serial " << Hex(entry.drive.serial) << '\n'
         << "fingerprint " << entry.fingerprint << '\n'
         << "sector " << entry.sector << '\n'
         << "signature " << entry.signatureWord << '\n'
         << "backup " << Hex(entry.backup.data(), entry.backup.size()) << '\n';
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
    std::string header;
    if (!std::getline(lines, header) || (header != kEntryHeader && header != kFirstEntryHeader)) return std::nullopt;
    const auto path = Field(lines, "path"), model = Field(lines, "model"), serial = Field(lines, "serial");
    const auto fingerprint = header == kEntryHeader ? Field(lines, "fingerprint") : std::string();
    const auto sector = Number(Field(lines, "sector")), signature = Number(Field(lines, "signature"));
    const auto backup = Field(lines, "backup");
    if (!path || !model || !serial || !fingerprint || !sector || !signature || !backup) return std::nullopt;
    if (*sector < kFirstCommandSector || *sector > kLastCommandSector) return std::nullopt;

    const auto pathText = FromHex(*path), modelText = FromHex(*model), serialText = FromHex(*serial),
               backupBytes = FromHex(*backup);
    JournalEntry entry;
    if (!pathText || !modelText || !serialText || !backupBytes || backupBytes->size() != entry.backup.size())
        return std::nullopt;
    entry.drive = {*pathText, *modelText, *serialText};
    entry.fingerprint = *fingerprint;
    entry.sector = *sector;
    entry.signatureWord = *signature;
    std::copy(backupBytes->begin(), backupBytes->end(), entry.backup.begin());
    return entry;
}

std::optional<JournalEntry> LoadEntry(const fs::path& path) {
    const auto text = ReadWholeFile(path);
    return text ? ParseEntry(*text) : std::nullopt;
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

// The entry that the journal holds for this sector of this drive, if any.
std::optional<StoredEntry> FindEntry(const DriveNow& drive, uint32_t sector) {
    for (const auto& file : JournalFiles(g_journalDirectory, kEntrySuffix)) {
        const auto entry = LoadEntry(file);
        if (entry && entry->sector == sector && Compare(*entry, drive) == Match::Same)
            return StoredEntry{Utf8FromPath(file.filename()), *entry};
    }
    return std::nullopt;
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
    DriveAbsent,
    OtherDrive,
    SameDiskUnproven,
    SectorUnreadable,
    NewerData,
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
    const Match match = Compare(entry, LookAt(drive.get()));
    if (match == Match::Other) return Outcome::OtherDrive;
    if (match == Match::Unproven) return Outcome::SameDiskUnproven;
    SectorBytes now{};
    if (!ReadSector(drive.get(), OffsetOf(entry.sector), now.data(), now.size())) return Outcome::SectorUnreadable;
    if (now == entry.backup) return Outcome::AlreadyBack;
    if (!IsOwnSector(now.data(), entry.signatureWord)) return Outcome::NewerData;
    return PutBack(drive.get(), entry.sector, entry.backup) ? Outcome::Restored : Outcome::RestoreFailed;
}

const char* LeftReason(Outcome outcome) {
    switch (outcome) {
        case Outcome::DriveAbsent: return "the drive is not there";
        case Outcome::OtherDrive: return "another drive is there now";
        case Outcome::SameDiskUnproven: return "nothing shows that it is the disk it was saved from";
        case Outcome::SectorUnreadable: return "the sector cannot be read";
        case Outcome::NewerData: return "it holds data written since";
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
    const uint32_t word = wire::getU32(sector);
    return word == wire::kWakeupMarker || (signatureWord != 0 && word == signatureWord);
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
    // A temporary file is an entry whose writing was cut short; nothing was
    // written to its drive then.
    for (const auto& temp : JournalFiles(dir, kTempSuffix)) fs::remove(temp);

    for (const auto& file : JournalFiles(dir, kEntrySuffix)) {
        const auto entry = LoadEntry(file);
        if (!entry) {
            report << "Sector journal: " << Utf8FromPath(file) << " cannot be read; it is left in place.\n";
            ++result.left;
            continue;
        }
        const Outcome outcome = RestoreEntry(*entry);
        ReportOutcome(report, *entry, outcome, file);
        if (outcome == Outcome::Restored || outcome == Outcome::AlreadyBack) {
            RemoveFileDurably(dir, Utf8FromPath(file.filename()));
            ++result.restored;
        } else {
            ++result.left;
        }
    }
    RemoveFolderIfEmpty(dir);
    return result;
}

JournalRestoreResult RestoreJournal() { return RestoreJournal(std::cerr); }

SectorGuard::SectorGuard(OpenDrive* drive, uint32_t sector, SectorBytes& backup)
    : drive_(drive), sector_(sector), backup_(backup) {
    const bool ownFrame = HoldsOwnFrame(backup.data(), drive->devicePath());
    if (g_journalDirectory.empty()) {
        writesBack_ = !ownFrame;
        return;
    }
    const DriveNow now = LookAt(drive);
    const auto earlier = FindEntry(now, sector);
    if (earlier && (ownFrame || IsOwnSector(backup.data(), earlier->entry.signatureWord))) {
        // What an exchange cut short left here: its entry holds the content.
        backup = earlier->entry.backup;
        journalled_ = true;
        entryName_ = earlier->name;
        return;
    }
    if (ownFrame) {
        writesBack_ = false;  // nothing of the drive's: that is under the controller's frame
        return;
    }
    const JournalEntry entry{now.identity, now.fingerprint, sector, Library().signatureWord, backup};
    journalled_ = true;
    entryName_ = earlier ? earlier->name : FreeEntryName(entry);
    ready_ = !entryName_.empty() && ReplaceFileDurably(g_journalDirectory, entryName_, FormatEntry(entry));
    if (!ready_)
        std::cerr << "Sector journal: cannot save sector " << sector << " of " << entry.drive.devicePath << " in "
                  << g_journalDirectory << "; the drive is left alone.\n";
}

bool SectorGuard::restore() {
    if (!writesBack_) return true;
    if (!journalled_) return WriteSector(drive_, OffsetOf(sector_), backup_.data(), backup_.size());
    if (!PutBack(drive_, sector_, backup_)) return false;
    RemoveEntry(entryName_);
    return true;
}

}  // namespace corvan
