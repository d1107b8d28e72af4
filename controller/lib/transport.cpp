// Command frames, their CRC, the wake-up sequence, the command sector and
// one command transaction with its reply check.
#include "transport.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "drive_lock.h"
#include "library_state.h"
#include "sector_journal.h"

namespace corvan {

using namespace wire;

namespace {

constexpr uint32_t kLastSequence = 65535;
constexpr int kReplyAttempts = 3;
// Waited after each failed read, so a silent drive costs 3 * 10 = 30 ms per command.
constexpr unsigned kReplyRetryMs = 10;
constexpr int64_t kFirstWritableOffset = 10 * kSectorSize;  // sectors 0-9 are never written
constexpr int32_t kFallbackCommandSector = 62;

// Reads two bytes, so `command` must hold at least that many; SendCommand checks this with `length
// < 2`.
Command commandOf(const uint8_t* command) { return Command{command[0], command[1]}; }

// Where a command's request bytes start in the frame.
size_t requestStart(Command cmd) {
    if (cmd == kCmdSetControllerId || cmd == kCmdSetProperty) return kFramePayload;
    return kFramePayload16;
}

// Copies `length` request bytes to `at`, never past the frame tag.
void placeRequest(uint8_t* frame, size_t at, const uint8_t* bytes, size_t length) {
    // Without this test `kFrameTag - at` would wrap around as unsigned and no longer limit the
    // copy.
    if (at >= kFrameTag) return;
    std::memcpy(frame + at, bytes, std::min(length, kFrameTag - at));
}

// Reply payload: where it starts in the frame and how long it is.
struct PayloadPlace {
    size_t start;
    size_t size;
};
PayloadPlace replyPayload(Command cmd) {
    // Replies to these two commands carry their payload from byte 16; for the others it starts at
    // 12.
    if (cmd == kCmdGetPortTable || cmd == kCmdSpiTransfer) return {kFramePayload16, kReplyPayload16Size};
    return {kFramePayload, kReplyPayloadSize};
}

// Sends one command at the controller's command sector and hands the first
// `outLength` bytes of the reply payload to `out` on success only.
bool RunCommand(OpenDrive* drive, uint32_t sector, const uint8_t* command, size_t length, uint8_t* out,
                size_t outLength) {
    Library().currentSectorOffset = static_cast<int64_t>(sector) * kSectorSize;
    // A local buffer, so a failed command leaves `out` as it was. This matters for AtaPassThrough
    // and SpiCommand, where `out` is also the block that was sent.
    std::array<uint8_t, kReplyPayloadSize> reply{};
    if (!SendCommand(drive, Library().currentSectorOffset, command, length, reply.data(), reply.size()))
        return false;
    if (out) std::memcpy(out, reply.data(), std::min(outLength, reply.size()));
    return true;
}

// The fields of a reply's header.
struct ReplyHeader {
    uint32_t sequence;
    uint8_t target;
    Command command;
    uint8_t status;
};
ReplyHeader headerOf(const uint8_t frame[kSectorSize]) {
    return {getU32(frame + kFrameSequence), frame[kFrameTarget], commandOf(frame + kFrameClass), frame[kFrameStatus]};
}

// Whether `frame` carries the header of a reply to the frame `sequence` with `command`.
bool repliesTo(const uint8_t frame[kSectorSize], uint32_t sequence, Command command) {
    // Status is left to the callers: CheckReply wants success, while HoldsOwnFrame accepts any
    // status but that of a request.
    const ReplyHeader header = headerOf(frame);
    return header.sequence == sequence && header.target == 0 && header.command == command;
}

// What a read of the command sector after a request shows.
enum class Shown {
    ValidReply,
    OtherAnswer,  // anything else but our request: a reply that fails the check, or any other content
    NoAnswer,     // our request still, as a plain disk gives it back, or nothing read
};

// Whether a whole read of the sector at `offset` answers what we last wrote
// there: a plain disk gives that back byte for byte, so anything else is a
// controller's doing. The one place that tells a controller's answer.
bool isAnswer(OpenDrive* drive, int64_t offset, const uint8_t read[kSectorSize]) {
    // With no remembered write for this device path, or one at another offset, there is nothing to
    // compare with and the sector does not count as an answer.
    const auto& written = Library().lastWritten;
    const auto last = written.find(drive->devicePath());
    return last != written.end() && last->second.offset == offset &&
           std::memcmp(read, last->second.bytes.data(), kSectorSize) != 0;
}

Shown readAnswer(OpenDrive* drive, int64_t offset, uint32_t sequence, const uint8_t* command, uint8_t* reply,
                 size_t replyLength) {
    std::array<uint8_t, kSectorSize> frame{};
    if (!ReadSector(drive, offset, frame.data(), frame.size())) return Shown::NoAnswer;
    // Tried first, as it also fills `reply`. A controller that answers with an error status fails
    // here, but its sector differs from the request written and so becomes OtherAnswer.
    if (CheckReply(frame.data(), sequence, command, reply, replyLength)) return Shown::ValidReply;
    return isAnswer(drive, offset, frame.data()) ? Shown::OtherAnswer : Shown::NoAnswer;
}

// How many frames the drive has answered as a controller so far.
uint32_t answersOf(OpenDrive* drive) { return Library().answersGiven[drive->devicePath()]; }

// Whether the drive answered a frame since it had given `answersBefore`
// answers. A reply may show only after a command's last read, so the sector
// at `offset` is read once more before the drive counts as silent.
bool answeredSince(OpenDrive* drive, uint32_t answersBefore, int64_t offset) {
    if (answersOf(drive) != answersBefore) return true;
    std::array<uint8_t, kSectorSize> sector{};
    if (!ReadSector(drive, offset, sector.data(), sector.size()) || !isAnswer(drive, offset, sector.data()))
        return false;
    // Counts the late answer as SendCommand would have, which keeps the total right for later
    // comparisons.
    ++Library().answersGiven[drive->devicePath()];
    return true;
}

// The wake-up steps, in the order the controller expects them.
void WriteWakeupSteps(OpenDrive* drive, int64_t offset) {
    for (int step : {2, 3, 0, 1}) WriteWakeupSector(drive, offset, step);
}

}  // namespace

// Zero means no signature: IsOwnRequest then recognises no command frame and LooksLikeReply no
// reply.
void SetCommandSignature(uint32_t word) { Library().signatureWord = word; }

// Has to run before the first frame or wake-up sector is built, since Crc32Words reads this table.
void BuildCrcTable() { Library().crcTable = makeCrcTable(); }

uint32_t Crc32Words(const uint8_t* words, size_t wordCount) {
    return crcOverWords(Library().crcTable, kCrcSeed, words, wordCount);
}

uint32_t SumEvenWords(const uint8_t* block, size_t byteCount, bool odd) {
    uint32_t sum = 0;
    // Steps two words at a time from offset 0 or 4. The bound drops a word that does not fit: with
    // 12 bytes the even words at 0 and 8 count, with 11 just the one at 0.
    for (size_t at = odd ? 4 : 0; at + 4 <= byteCount; at += 8) sum += getU32(block + at);
    return sum;
}

int WriteWakeupSector(OpenDrive* drive, int64_t offset, int step) {
    std::array<uint8_t, kSectorSize> sector{};
    putU32(sector.data() + kWakeupMarkerOffset, kWakeupMarker);
    // The mask keeps the index within the four steps: 5 would select step 1.
    putU32(sector.data() + kWakeupStepOffset, kWakeupSteps[static_cast<size_t>(step) & 3]);
    for (size_t i = kWakeupCountingStart; i < kWakeupBalance; ++i) sector[i] = static_cast<uint8_t>(i % 256);
    // Taken after the filler is in place and while the balance word is still zero. Storing the
    // negated sum makes the even words total zero modulo 2^32: a sum of 0x10 stores 0xFFFFFFF0.
    // The CRC comes last because it covers this word; it lies in an odd word itself and does not
    // disturb the balance.
    putU32(sector.data() + kWakeupBalance, 0u - SumEvenWords(sector.data(), sector.size(), false));
    putU32(sector.data() + kWakeupCrc, Crc32Words(sector.data(), kCrcCoveredWords));
    WriteSector(drive, offset, sector.data(), sector.size());
    return 0;
}

// Lays out one frame in a fixed order: zero fill, header, request bytes, per-command overrides,
// tag, then the CRC. Later steps may overwrite earlier ones, so the order matters. `command` needs
// at least two bytes, class and code; what follows them is the request.
void BuildCommand(uint32_t sequence, const uint8_t* command, size_t length, uint8_t frame[512]) {
    std::memset(frame, 0, kSectorSize);
    const Command cmd = commandOf(command);
    putU32(frame + kFrameSignature, Library().signatureWord);
    putU32(frame + kFrameSequence, sequence);
    frame[kFrameTarget] = 0;
    frame[kFrameClass] = cmd.cls;
    frame[kFrameCode] = cmd.code;
    // Sets a request apart from a reply; IsOwnRequest and LooksLikeReply both test for it.
    frame[kFrameStatus] = kStatusRequest;

    const uint8_t* request = command + 2;
    const size_t requestLength = length > 2 ? length - 2 : 0;
    if (cmd == kCmdAtaPassThrough || cmd == kCmdSetRaidName) {
        // Parameter bytes from 12, the rest from 16.
        const size_t parameters = cmd == kCmdAtaPassThrough ? 4 : 2;
        // A request shorter than its parameters goes to byte 12 entirely, and the remainder for
        // byte 16 is then 0 rather than a wrapped size.
        const size_t head = std::min(requestLength, parameters);
        placeRequest(frame, kFramePayload, request, head);
        placeRequest(frame, kFramePayload16, request + head, requestLength - head);
    } else {
        placeRequest(frame, requestStart(cmd), request, requestLength);
    }
    // The slot goes to two places: placeRequest has put it at 16, and this repeats it at 12.
    if (cmd == kCmdGetRaidEntry && requestLength > 0) frame[kFramePayload] = request[0];
    // The block takes the frame from 16, so the commit byte comes from the library state and not
    // from the request.
    if (cmd == kCmdWriteConfig) frame[kFramePayload] = Library().commitByte == 1 ? 1 : 0;

    putU16(frame + kFrameTag, cmd == kCmdGetStatus ? 0 : kFrameTagDefault);
    // Must stay the last write to the frame; a byte changed afterwards would no longer match the
    // CRC.
    putU32(frame + kFrameCrc, Crc32Words(frame, kCrcCoveredWords));
    if (cmd == kCmdSetProperty) TraceBuffer(frame, kSectorSize);
}

bool WriteCommand(OpenDrive* drive, int64_t offset, uint32_t sequence, const uint8_t* command, size_t length) {
    std::array<uint8_t, kSectorSize> frame{};
    BuildCommand(sequence, command, length, frame.data());
    TraceBuffer(frame.data(), frame.size());
    // WriteSector also remembers these bytes, and isAnswer later compares each read with them.
    return WriteSector(drive, offset, frame.data(), frame.size());
}

bool ReadReply(OpenDrive* drive, int64_t offset, uint32_t sequence, const uint8_t* command, uint8_t* reply,
               size_t replyLength) {
    return readAnswer(drive, offset, sequence, command, reply, replyLength) == Shown::ValidReply;
}

bool CheckReply(const uint8_t frame[512], uint32_t sequence, const uint8_t* command, uint8_t* reply,
                size_t replyLength) {
    // Cleared before any test, so a rejected reply leaves zeros instead of old data, and a payload
    // shorter than the buffer is followed by zeros.
    if (reply) std::memset(reply, 0, replyLength);
    Library().lastReplyByte = frame[0];
    const Command cmd = commandOf(command);
    // Signature, CRC and tag of the reply are not looked at. An echoed request has the right
    // sequence, target and command, so its status 0xFF is what turns it away.
    if (!repliesTo(frame, sequence, cmd) || headerOf(frame).status != kStatusSuccess) return false;
    const PayloadPlace payload = replyPayload(cmd);
    if (reply) std::memcpy(reply, frame + payload.start, std::min(replyLength, payload.size));
    return true;
}

bool SendCommand(OpenDrive* drive, int64_t offset, const uint8_t* command, size_t length, uint8_t* reply,
                 size_t replyLength) {
    // Refused calls return here, before a sequence number is used up.
    if (!command || length < 2 || !drive) return false;
    // Held through the last read, so number, frame and reply belong together. Commands sent from
    // inside GuardedExchange come here while its own DriveLock is held, so the lock has to allow
    // nesting.
    const DriveLock lock;
    if (!lock.held()) return false;
    LibraryState& lib = Library();
    const uint32_t sequence = lib.sequenceNumber;
    // Moves on even if the write below fails, so the next command gets a new number. After 65535
    // comes 1.
    lib.sequenceNumber = sequence >= kLastSequence ? 1 : sequence + 1;

    if (reply) std::memset(reply, 0, replyLength);
    if (!WriteCommand(drive, offset, sequence, command, length)) return false;
    // Recorded once the write has succeeded; HoldsOwnFrame uses it to match a reply found in a
    // sector to this command.
    lib.lastFrames[drive->devicePath()] = SentFrame{sequence, commandOf(command)};
    if (commandOf(command) == kCmdWriteConfig) return true;  // the controller sends no reply

    // Limits the count to one per command, although up to three reads may show an answer.
    bool answered = false;
    for (int attempt = 0; attempt < kReplyAttempts; ++attempt) {
        const Shown shown = readAnswer(drive, offset, sequence, command, reply, replyLength);
        if (shown != Shown::NoAnswer && !answered) {
            answered = true;
            ++lib.answersGiven[drive->devicePath()];
        }
        // Any other answer is not final: the sector is read again, as the valid reply may still
        // appear.
        if (shown == Shown::ValidReply) return true;
        LibrarySleep(kReplyRetryMs);
    }
    if (reply) std::memset(reply, 0, replyLength);
    return false;
}

void TraceBuffer(const uint8_t*, size_t) {
    // Deliberately empty: frames can carry setup passwords.
}

bool WriteSector(OpenDrive* drive, int64_t offset, const void* buffer, size_t length) {
    // `offset` is in bytes and must be at least 5120, which keeps the MBR and the GPT header out
    // of reach.
    if (!drive || !buffer || offset < kFirstWritableOffset) return false;
    if (!drive->writeAt(offset, buffer, length)) return false;
    // isAnswer compares whole sectors, so writes of another length are not remembered. A failed
    // write returns above and leaves the previous record in place.
    if (length == kSectorSize) {
        LibraryState::WrittenSector& last = Library().lastWritten[drive->devicePath()];
        last.offset = offset;
        std::memcpy(last.bytes.data(), buffer, kSectorSize);
    }
    return true;
}

bool ReadSector(OpenDrive* drive, int64_t offset, void* buffer, size_t length) {
    if (!drive || !buffer || offset < 0) return false;
    return drive->readAt(offset, buffer, length);
}

// Picks the sector just before the first partition, using the low byte of its start: 63 gives 62
// and 128 gives 127, while 2048 has low byte 0 and ends at the fallback. The result lies between 1
// and 254. The sectors read stay in `partitionTables`.
int32_t LocateCommandSector(OpenDrive* drive) {
    LibraryState& lib = Library();
    auto& tables = lib.partitionTables;
    int32_t sector = kFallbackCommandSector;
    if (ReadSector(drive, 0, tables[0].data(), kSectorSize)) {
        const uint8_t* mbr = tables[0].data();
        // Byte 454 begins the start sector of the first MBR entry. Behind a protective MBR, byte
        // 32 of the first GPT entry in LBA 2 takes its place, and both GPT sectors must be
        // readable or the fallback stands.
        if (!IsProtectiveMbr(mbr))
            sector = mbr[454] - 1;
        else if (ReadSector(drive, kSectorSize, tables[1].data(), kSectorSize) &&
                 ReadSector(drive, 2 * kSectorSize, tables[2].data(), kSectorSize))
            sector = tables[2][32] - 1;
        if (sector <= 0) sector = kFallbackCommandSector;
    }
    lib.currentSectorOffset = static_cast<int64_t>(sector) * kSectorSize;
    return sector;
}

// Checks the first entry alone: not marked bootable, type 0xEE, and 1 as the low byte of the start
// sector.
bool IsProtectiveMbr(const uint8_t lba0[512]) { return lba0[446] == 0 && lba0[450] == 0xEE && lba0[454] == 1; }

bool IsOwnRequest(const uint8_t sector[512], uint32_t signatureWord) {
    // Comes first, so a sector that merely begins with the marker or the signature word is not
    // taken for our own.
    if (sectorCrc(sector) != getU32(sector + kFrameCrc)) return false;
    const uint32_t word = getU32(sector);
    // A wake-up sector carries the marker in place of the signature word, so it is recognised even
    // when no signature has been set.
    if (word == kWakeupMarker)
        return std::find(kWakeupSteps.begin(), kWakeupSteps.end(), getU32(sector + kWakeupStepOffset)) !=
               kWakeupSteps.end();
    return signatureWord != 0 && word == signatureWord && sector[kFrameStatus] == kStatusRequest;
}

// No CRC is checked here: the signature word, a sequence from 1 to 65535 and a status other than
// 0xFF are enough. HoldsOwnFrame narrows this down to the last command sent.
bool LooksLikeReply(const uint8_t sector[512], uint32_t signatureWord) {
    const ReplyHeader header = headerOf(sector);
    return signatureWord != 0 && getU32(sector) == signatureWord && header.sequence >= 1 &&
           header.sequence <= kLastSequence && header.status != kStatusRequest;
}

bool HoldsOwnFrame(const uint8_t sector[512], const std::string& devicePath) {
    const LibraryState& lib = Library();
    if (IsOwnRequest(sector, lib.signatureWord)) return true;
    // One frame is kept per device path, so a reply matches only if it belongs to the latest
    // command for that drive.
    const auto sent = lib.lastFrames.find(devicePath);
    return sent != lib.lastFrames.end() && LooksLikeReply(sector, lib.signatureWord) &&
           repliesTo(sector, sent->second.sequence, sent->second.command);
}

bool GuardedExchange(OpenDrive* drive, const std::function<void(uint32_t sector)>& exchange, bool wakeUp) {
    // Another program's exchange must not run between our back-up and restore.
    const DriveLock lock;
    if (!lock.held()) return false;
    LibraryState& lib = Library();
    const int32_t sector = LocateCommandSector(drive);
    const int64_t offset = static_cast<int64_t>(sector) * kSectorSize;
    lib.currentSectorOffset = offset;
    // The back-up must be complete, and the guard below ready, before the first wake-up sector
    // overwrites the original content.
    if (!ReadSector(drive, offset, lib.commandSectorBackup.data(), kSectorSize)) return false;
    SectorGuard guard(drive, static_cast<uint32_t>(sector), lib.commandSectorBackup);
    if (!guard.ready()) return false;  // the back-up is not safe: write nothing

    if (wakeUp) WriteWakeupSteps(drive, offset);
    // A count that differs after the exchange means that a command inside it was answered.
    const uint32_t answersBefore = answersOf(drive);
    exchange(static_cast<uint32_t>(sector));
    // Only where a reply takes part does the answer decide what goes back.
    guard.restore(guard.repliesTakePart() ? answeredSince(drive, answersBefore, offset)
                                          : answersOf(drive) != answersBefore);
    // True says that the exchange ran, not that its commands succeeded; the callback has to pass
    // on their results itself.
    return true;
}

// Any answer counts, so an error status also shows a controller. The wake-up steps and the frame
// overwrite `sector` and nothing here puts it back, so the caller needs a back-up first.
bool AnswersAsController(OpenDrive* drive, uint32_t sector) {
    const int64_t offset = static_cast<int64_t>(sector) * kSectorSize;
    WriteWakeupSteps(drive, offset);
    const uint32_t answersBefore = answersOf(drive);
    // The status itself is not wanted: null makes RunCommand skip the copy, and answeredSince
    // decides, even for a reply that shows up after the last read.
    GetStatusBlock(drive, sector, nullptr);
    return answeredSince(drive, answersBefore, offset);
}

bool GetStatusBlock(OpenDrive* drive, uint32_t sector, uint8_t out[500]) {
    const uint8_t command[] = {kCmdGetStatus.cls, kCmdGetStatus.code};
    return RunCommand(drive, sector, command, sizeof command, out, kReplyPayloadSize);
}

bool SetControllerId(OpenDrive* drive, uint32_t sector, uint16_t id) {
    uint8_t command[] = {kCmdSetControllerId.cls, kCmdSetControllerId.code, 0, 0};
    putU16(command + 2, id);
    return RunCommand(drive, sector, command, sizeof command, nullptr, 0);
}

bool ClearEvents(OpenDrive* drive, uint32_t sector) {
    std::array<uint8_t, 2 + kStatusEventFlagCount> command{kCmdClearEvents.cls, kCmdClearEvents.code};
    std::fill(command.begin() + 2, command.end(), 0xFF);
    return RunCommand(drive, sector, command.data(), command.size(), nullptr, 0);
}

bool GetPortTable(OpenDrive* drive, uint32_t sector, uint8_t out[400]) {
    const uint8_t command[] = {kCmdGetPortTable.cls, kCmdGetPortTable.code};
    return RunCommand(drive, sector, command, sizeof command, out, kPortTableSize);
}

bool GetRaidEntry(OpenDrive* drive, uint32_t sector, uint8_t raidSlot, uint8_t out[420]) {
    const uint8_t command[] = {kCmdGetRaidEntry.cls, kCmdGetRaidEntry.code, raidSlot};
    return RunCommand(drive, sector, command, sizeof command, out, kRaidEntrySize);
}

// `buffer` goes both ways: its 480 bytes are sent at 16 to 495, after port and p1 to p3 at 12 to
// 15, and are replaced by the reply if the command succeeds.
bool AtaPassThrough(OpenDrive* drive, uint32_t sector, uint8_t buffer[480], uint8_t port, uint8_t p1, uint8_t p2,
                    uint8_t p3) {
    std::array<uint8_t, 2 + 4 + kAtaBufferSize> command{kCmdAtaPassThrough.cls, kCmdAtaPassThrough.code, port, p1,
                                                        p2, p3};
    std::memcpy(command.data() + 6, buffer, kAtaBufferSize);
    return RunCommand(drive, sector, command.data(), command.size(), buffer, kAtaBufferSize);
}

bool SetRaidName(OpenDrive* drive, uint32_t sector, uint8_t port, uint8_t membershipSlot, const char name[32]) {
    std::array<uint8_t, 2 + 2 + 32> command{kCmdSetRaidName.cls, kCmdSetRaidName.code, port, membershipSlot};
    // Copies 32 bytes whatever the name's length, so `name` must be a full 32-byte field, not just
    // a terminated string.
    std::memcpy(command.data() + 4, name, 32);
    return RunCommand(drive, sector, command.data(), command.size(), nullptr, 0);
}

bool WriteConfigBlock(OpenDrive* drive, uint32_t sector, const uint8_t block[480], uint8_t commitByte) {
    // Must be set before RunCommand builds the frame, which reads it from the library state. It
    // keeps this value until the next change.
    Library().commitByte = commitByte;
    std::array<uint8_t, 2 + kConfigBlockSize> command{kCmdWriteConfig.cls, kCmdWriteConfig.code};
    std::memcpy(command.data() + 2, block, kConfigBlockSize);
    // True means that the frame was written; no reply is read for this command.
    return RunCommand(drive, sector, command.data(), command.size(), nullptr, 0);
}

bool SetProperty(OpenDrive* drive, uint32_t sector, const uint8_t block[76]) {
    std::array<uint8_t, 2 + kPropertyBlockSize> command{kCmdSetProperty.cls, kCmdSetProperty.code};
    std::memcpy(command.data() + 2, block, kPropertyBlockSize);
    return RunCommand(drive, sector, command.data(), command.size(), nullptr, 0);
}

// The class is fixed and the caller supplies the code. `block` is sent and, on success,
// overwritten with the reply; on failure it keeps its content.
bool SpiCommand(OpenDrive* drive, uint32_t sector, uint8_t block[480], uint8_t code) {
    std::array<uint8_t, 2 + kSpiBlockSize> command{kCmdSpiTransfer.cls, code};
    std::memcpy(command.data() + 2, block, kSpiBlockSize);
    return RunCommand(drive, sector, command.data(), command.size(), block, kSpiBlockSize);
}

}  // namespace corvan
