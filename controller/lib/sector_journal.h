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
// only onto the same drive and only over one of our own frames: data that
// someone else wrote since is never overwritten. A drive that gives no model
// and serial is known by a fingerprint of its partition-table sectors; when
// these hold nothing, no drive is taken for it. An entry never replaces
// another drive's.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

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

// Whether a sector holds a frame stamped with `signatureWord` (when it is not
// 0) or a wake-up sector.
bool IsOwnSector(const uint8_t* sector, uint32_t signatureWord);

struct JournalRestoreResult {
    int restored = 0;  // sectors put back (or found already back) and their entries removed
    int left = 0;      // entries kept: drive absent or another one, newer data, failure
};

// Puts back every journalled sector, as described above, and says on
// `report` what was restored and what was left. Call it at start-up, after the
// drive backend and the command signature are set and before the first scan.
JournalRestoreResult RestoreJournal(std::ostream& report);
JournalRestoreResult RestoreJournal();  // reports on the standard error stream

// The journal's part in one guarded exchange.
class SectorGuard {
public:
    // `backup` holds the sector's content just read. When an earlier entry
    // of this drive's sector is still pending and the sector holds our own
    // frame, `backup` takes the earlier entry's content instead, which is the
    // real one. Otherwise a back-up that is one of our own frames (a
    // controller shows its reply there) holds nothing of the drive's: it is
    // neither journalled nor written back. Any other back-up is made durable.
    SectorGuard(OpenDrive* drive, uint32_t sector, SectorBytes& backup);

    // False when the journal is in use but the back-up could not be made
    // durable: nothing may be written to the sector then.
    bool ready() const { return ready_; }

    // Writes the back-up to the sector. With the journal the sector is read
    // back; the write is retried until it reads back equal, and only then is
    // the entry removed. Without the journal the write is made once. True
    // when the sector holds the back-up again (with the journal) or the
    // write succeeded (without it), or when there is nothing to write back.
    bool restore();

private:
    OpenDrive* drive_;
    uint32_t sector_;
    const SectorBytes& backup_;
    bool writesBack_ = true;
    bool journalled_ = false;
    bool ready_ = true;
    std::string entryName_;
};

}  // namespace corvan
