#include "drive_io.h"

#include <algorithm>
#include <cstring>

#include "ata.h"
#include "firmware.h"

namespace emu {

namespace {

// What the host sees at a pending sector on this read. A reply, once shown,
// takes the frame's place for good: faults set later never take it back.
const Sector& shownSector(PendingSector& pending, const DriveFaults& faults, bool& changed) {
    if (!pending.reply || pending.written == *pending.reply) return pending.written;
    const int due = faults.answerOnRead;
    if (pending.readsSinceWrite < due) {
        ++pending.readsSinceWrite;
        changed = true;
    }
    if (due > 0 && pending.readsSinceWrite >= due) {
        pending.written = *pending.reply;
        changed = true;
    }
    return pending.written;
}

// A whole sector written to presented drive `number`: a frame or wake-up
// sector stays in front of the media; true when it was one. A frame is
// answered once the drive is awake (see strict wake-up).
bool takeByFirmware(DriveSet& set, int number, uint64_t lba, const uint8_t* bytes) {
    Drive& drive = set.drive(number);
    Sector sector;
    std::memcpy(sector.data(), bytes, kSectorBytes);
    const bool frame = firmware::isCommandFrame(sector);
    const int step = firmware::wakeupStep(sector);
    if (!frame && step < 0) return false;
    if (step >= 0) drive.wakeSteps |= static_cast<uint8_t>(1u << step);
    PendingSector pending;
    pending.written = sector;
    const bool dropped = frame && drive.faults.dropNextConfiguration && firmware::isConfigurationWrite(sector);
    if (dropped) drive.faults.dropNextConfiguration = false;
    if (frame && !dropped && drive.faults.answerOnRead > 0 && set.answersFrames(number)) {
        const Presented at = drive.presented;
        Sector reply = firmware::answer(set, at.controller, sector);
        // A configuration may have taken this drive away.
        if (drive.kind != DriveKind::Presented || !(drive.presented == at)) return true;
        firmware::applyReplyFaults(reply, drive.faults);
        pending.reply = reply;
    }
    drive.pending[lba] = pending;
    return true;
}

// Whether a read of `length` bytes at `offset` takes in an unreadable sector.
bool meetsUnreadableSector(const DriveFaults& faults, int64_t offset, size_t length) {
    if (length == 0) return false;
    const uint64_t first = static_cast<uint64_t>(offset) / kSectorBytes;
    const uint64_t last = (static_cast<uint64_t>(offset) + length - 1) / kSectorBytes;
    return std::any_of(faults.unreadableSectors.begin(), faults.unreadableSectors.end(),
                       [&](uint64_t lba) { return lba >= first && lba <= last; });
}

}  // namespace

bool readDrive(DriveSet& set, int number, int64_t offset, uint8_t* buffer, size_t length) {
    const SectorMedia* media = set.mediaOf(number);
    Drive& drive = set.drive(number);
    if (!media || drive.faults.readFails || !media->covers(offset, length)) return false;
    if (meetsUnreadableSector(drive.faults, offset, length)) return false;
    media->read(offset, buffer, length);

    bool changed = false;
    const uint64_t first = static_cast<uint64_t>(offset);
    const uint64_t end = first + length;
    for (auto& [lba, pending] : drive.pending) {
        const uint64_t start = lba * kSectorBytes;
        if (start + kSectorBytes <= first || start >= end) continue;
        const Sector& shown = shownSector(pending, drive.faults, changed);
        const uint64_t from = std::max(start, first);
        const uint64_t to = std::min(start + kSectorBytes, end);
        std::memcpy(buffer + (from - first), shown.data() + (from - start), to - from);
    }
    if (changed) set.noteChange();
    return true;
}

bool writeDrive(DriveSet& set, int number, int64_t offset, const uint8_t* buffer, size_t length) {
    SectorMedia* media = set.mediaOf(number);
    Drive& drive = set.drive(number);
    if (!media || drive.faults.writeFails || !media->covers(offset, length)) return false;

    bool changed = false;
    uint64_t pos = static_cast<uint64_t>(offset);
    while (length > 0) {
        const uint64_t lba = pos / kSectorBytes;
        const size_t chunk = std::min(length, kSectorBytes - pos % kSectorBytes);
        const bool wholeSector = chunk == kSectorBytes;
        if (wholeSector && drive.kind == DriveKind::Presented && takeByFirmware(set, number, lba, buffer)) {
            changed = true;
            media = set.mediaOf(number);  // the frame may have changed what the drive presents
            if (!media) break;
        } else {
            changed |= drive.pending.erase(lba) > 0;  // an ordinary write ends what was pending
            changed |= media->write(static_cast<int64_t>(pos), buffer, chunk);
        }
        buffer += chunk;
        pos += chunk;
        length -= chunk;
    }
    if (changed) set.noteChange();
    return true;
}

bool identifyDrive(const DriveSet& set, int number, Sector& data) {
    const SectorMedia* media = set.mediaOf(number);
    if (!media || set.drive(number).faults.identifyFails) return false;
    data = ata::identifyData(set.identifyModel(number), set.identifySerial(number), media->sectorCount());
    return true;
}

}  // namespace emu
