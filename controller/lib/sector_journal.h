// The sector journal: a durable copy of every command sector that a guarded
// exchange overwrites.
//
// A guarded exchange writes wake-up sectors and frames into a sector before
// the first partition of every drive, the system disk included, and puts the
// old content back afterwards. If the program dies in between (killed,
// crashed, power lost), that sector - often part of a boot loader - would
// keep our frame. So before the first write the old content is written and
// synced to the journal, together with the drive's identity; the entry goes
// once the sector reads back as it was, and the journal's folder with its
// last entry. The next start puts back whatever the journal still holds, but
// only over one of our own frames (data that someone else wrote since is
// never overwritten) and only onto a drive at the same path whose identity
// does not contradict the entry's: its model and serial, and for a drive
// that gives none a fingerprint of its partition-table sectors where both
// are known. A sector that shows our frame holds nothing of anyone's, so the
// entry saved last goes back and supersedes the older ones. An entry is
// never rewritten: each back-up has a file of its own.
//
// A controller shows its reply to our last frame in the command sector, in
// front of the volume's data; a plain disk may hold the same bytes as its
// data. Such a sector is taken as the controller's (neither written back nor
// restored) only when the drive answers as a controller.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "drive_access.h"

namespace corvan {

using SectorBytes = std::array<uint8_t, 512>;

// The folder that holds the journal, in UTF-8 (created when first needed).
// Empty, the default, turns journalling off: guarded exchanges then work
// without it.
void SetJournalDirectory(const std::string& path);
const std::string& JournalDirectory();

// What tells one drive from another across runs.
struct DriveIdentity {
    std::string devicePath;
    std::string model;   // IDENTIFY words 27-46 as the drive gives them; empty without IDENTIFY
    std::string serial;  // IDENTIFY words 10-19 as the drive gives them; empty without IDENTIFY
    bool operator==(const DriveIdentity&) const = default;
};
DriveIdentity ReadDriveIdentity(OpenDrive* drive);

// Whether a sector is one of our own frames or wake-up sectors, or a
// controller's reply to one: IsOwnRequest or LooksLikeReply (transport.h)
// with the frames stamped with `signatureWord` (0: wake-up sectors only).
bool IsOwnSector(const uint8_t* sector, uint32_t signatureWord);

struct JournalRestoreResult {
    int restored = 0;  // sectors put back (or found already back) and their entries removed
    int left = 0;      // entries kept: drive absent or another one, newer data, failure
    int dropped = 0;   // entries that held a controller's frame: removed, nothing written
};

// Puts back every journalled sector, as described above, and says on
// `report` what was restored and what was left. A sector that shows a reply,
// or whose entries hold one, is settled by asking the drive whether it is a
// controller (GuardedExchange's rules): on a drive that answers as one, the
// entries that hold a reply are dropped. Call it at start-up, after the
// drive backend and the command signature are set and before the first
// scan.
JournalRestoreResult RestoreJournal(std::ostream& report);
JournalRestoreResult RestoreJournal();  // reports on the standard error stream

// The journal's part in one guarded exchange.
class SectorGuard {
public:
    // `backup` holds the sector's content just read. A back-up that is one of
    // our own frames (HoldsOwnFrame) holds nothing of the drive's: it is
    // neither journalled nor written back. One that reads like a controller's
    // reply is journalled, and written back only when the drive does not
    // answer the exchange. Any other back-up is journalled and written back.
    // When the back-up is not the drive's data and the journal holds this
    // drive's sector from an exchange cut short, the content saved last is
    // what the drive had there; our own frames never count, nor replies on a
    // drive that answers as a controller.
    SectorGuard(OpenDrive* drive, uint32_t sector, const SectorBytes& backup);

    // False when the journal is in use but the back-up could not be made
    // durable: nothing may be written to the sector then.
    bool ready() const { return ready_; }

    enum class Result {
        DrivesContentBack,   // the back-up was the drive's and is back
        SavedContentBack,    // the journal's content is back, its entries removed
        NothingOfTheDrives,  // neither is the drive's: nothing written, entries removed
        SavedContentLeft,    // different contents saved last alike: nothing written, entries kept
        Failed,              // writing back failed: what the journal holds is kept
    };

    // Writes back what the sector holds for the drive; `driveAnswered`: the
    // drive answered a frame of the exchange as a controller. With the
    // journal the sector is read back; the write is retried until it reads
    // back equal, and only then is the entry removed. Without the journal
    // the write is made once.
    Result restore(bool driveAnswered);

    // Whether what restore writes depends on `driveAnswered`: the back-up or
    // a saved content reads like a controller's reply.
    bool repliesTakePart() const { return repliesTakePart_; }

    // What an exchange cut short saved from this sector, chosen among the
    // journal's entries for it.
    struct SavedChoice {
        std::optional<SectorBytes> content;  // none: nothing of the drive's, or a tie
        bool tie = false;                    // different contents saved last alike: none is taken
    };

private:
    bool writeBack(const SectorBytes& content);

    OpenDrive* drive_;
    uint32_t sector_;
    SectorBytes backup_;
    bool ownFrame_ = false;
    bool replyLike_ = false;
    bool repliesTakePart_ = false;
    bool ready_ = true;
    std::string entryName_;               // the back-up's entry; empty when it has none
    std::vector<std::string> savedNames_;  // the journal's entries for the sector, when the back-up is not the drive's
    SavedChoice ifAnswered_;               // on a drive that answers as a controller
    SavedChoice ifSilent_;                 // on one that does not
};

}  // namespace corvan
