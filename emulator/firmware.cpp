/*
 * Plays the controller's side of the exchange: it recognises request and wake-up sectors and turns
 * a request into a reply. answer() starts from a zeroed sector, echoes sequence, class and code,
 * then takes the status from writeConfiguration() for a configuration block or from carryOut() for
 * the rest. Handlers write their payload straight into the reply and return a status byte. The
 * exposed encoders clear their entry first, so fields they skip go out as zero. applyReplyFaults()
 * alters a finished reply, so it has to come after answer().
 */
#include "firmware.h"

#include <algorithm>
#include <cstring>

#include "ata.h"
#include "configuration.h"
#include "corvan_wire.h"
#include "spi_flash.h"

namespace emu::firmware {

using namespace corvan::wire;

namespace {

// RAID flag bits on the wire.
constexpr uint16_t kRaidFlagBackup = 0x0001;
// Backup has no wire state of its own: encodeRaidEntry() sends kRaidRebuilding and sets both of
// these bits (0x00A0) to tell it from a real rebuild.
constexpr uint16_t kRaidFlagsBackupState = 0x0080 | 0x0020;  // with wire state 2: Backup

// ATA pass-through request: four parameter bytes at 12, taskfile at 16.
constexpr size_t kAtaPort = 12;
constexpr size_t kAtaTaskfile = 16;
constexpr size_t kAtaFeatures = kAtaTaskfile + 2;
constexpr size_t kAtaLbaMid = kAtaTaskfile + 8;
constexpr size_t kAtaLbaHigh = kAtaTaskfile + 10;
constexpr size_t kAtaCommand = kAtaTaskfile + 14;
constexpr size_t kSmartBlock = kFramePayload + 16;  // frame bytes 28-389
constexpr size_t kSmartBlockSize = 362;
constexpr uint8_t kAtaSmart = 0xB0;
constexpr uint8_t kSmartReadData = 0xD0;
constexpr uint8_t kSmartReadThresholds = 0xD1;

constexpr size_t kRaidEntrySlot = kFramePayload;   // CmdGetRaidEntry: slot at 12

bool crcMatches(const Sector& s) { return sectorCrc(s.data()) == getU32(s.data() + kFrameCrc); }

// Copies at most `width` bytes and adds neither padding nor a terminator, so the caller must have
// zeroed the field; a text of full width ends without a zero byte.
void putRawText(uint8_t* field, size_t width, const std::string& text) {
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// Record i of both blocks describes the same attribute, at byte 2 + 12 * i. Both buffers must
// arrive zeroed, because unused records and the bytes not set here are left alone.
void encodeSmart(const Disk& disk, uint8_t* data, uint8_t* thresholds) {
    putU16(data, 0x0010);  // revision
    putU16(thresholds, 0x0010);
    const size_t count = std::min(disk.smart.size(), static_cast<size_t>(corvan::kSmartAttributeCount));
    for (size_t i = 0; i < count; ++i) {
        const SmartAttribute& a = disk.smart[i];
        uint8_t* d = data + 2 + 12 * i;
        d[0] = a.id;
        putU16(d + 1, a.flags);
        d[3] = a.current;
        d[4] = a.worst;
        // The low six bytes of the raw value go out lowest first: 0x1234 becomes 34 12 00 00 00
        // 00.
        for (int b = 0; b < 6; ++b) d[5 + b] = static_cast<uint8_t>(a.raw >> (8 * b));
        uint8_t* t = thresholds + 2 + 12 * i;
        t[0] = a.id;
        t[1] = a.threshold;
    }
}

// The port is checked before it indexes the array, and the disk before the command, so an empty
// port answers kStatusNoDisk even to an unsupported command.
uint8_t ataPassThrough(const Controller& ctl, const Sector& frame, Sector& reply) {
    const uint8_t port = frame[kAtaPort];
    if (port >= kPortCount) return kStatusBadRequest;
    const Port& p = ctl.ports[port];
    if (!p.disk) return kStatusNoDisk;
    const uint8_t features = frame[kAtaFeatures];
    // ATA defines SMART commands to carry 0x4F and 0xC2 in LBA mid and high; only the two read
    // subcommands are answered.
    if (frame[kAtaCommand] != kAtaSmart || frame[kAtaLbaMid] != 0x4F || frame[kAtaLbaHigh] != 0xC2 ||
        (features != kSmartReadData && features != kSmartReadThresholds))
        return kStatusBadRequest;
    uint8_t data[kSmartBlockSize]{};
    uint8_t thresholds[kSmartBlockSize]{};
    encodeSmart(*p.disk, data, thresholds);
    // The parameter bytes and taskfile stay as sent; the block follows them.
    std::memcpy(reply.data() + kFramePayload, frame.data() + kFramePayload, kSmartBlock - kFramePayload);
    std::memcpy(reply.data() + kSmartBlock, features == kSmartReadData ? data : thresholds, kSmartBlockSize);
    return kStatusSuccess;
}

uint8_t carryOut(Controller& ctl, const Sector& frame, Sector& reply) {
    const Command command{frame[kFrameClass], frame[kFrameCode]};
    uint8_t* payload = reply.data() + kFramePayload;
    if (command == kCmdGetStatus) {
        encodeStatusPayload(ctl, payload);
    } else if (command == kCmdSetControllerId) {
        ctl.id = getU16(frame.data() + kFramePayload);
    } else if (command == kCmdClearEvents) {
        // A set bit in the request clears that flag bit: flags 0x0F with request byte 0x05 leave
        // 0x0A.
        for (int i = 0; i < kEventFlagCount; ++i) ctl.eventFlags[i] &= static_cast<uint8_t>(~frame[kFramePayload16 + i]);
    } else if (command == kCmdGetPortTable) {
        for (int p = 0; p < kPortCount; ++p) encodePortEntry(ctl.ports[p], reply.data() + kFramePayload16 + kPortEntrySize * p);
    } else if (command == kCmdGetRaidEntry) {
        const uint8_t slot = frame[kRaidEntrySlot];
        if (slot >= kRaidSlotCount) return kStatusBadRequest;
        encodeRaidEntry(ctl.raids[slot], payload);
    } else if (command == kCmdAtaPassThrough) {
        return ataPassThrough(ctl, frame, reply);
    } else if (command == kCmdSpiTransfer) {
        return spiTransfer(ctl.flash, frame, reply);
    } else if (command == kCmdSetRaidName) {
        return setRaidName(ctl, frame);
    } else if (command == kCmdSetProperty) {
        return setProperty(ctl, frame);
    } else {
        return kStatusUnknownCommand;
    }
    return kStatusSuccess;
}

}  // namespace

bool isCommandFrame(const Sector& sector) {
    // A reply written back (as a guarded exchange restores its backup) is no request.
    return getU32(sector.data() + kFrameSignature) == kSignatureWord && sector[kFrameStatus] == kStatusRequest &&
           crcMatches(sector);
}

int wakeupStep(const Sector& sector) {
    // The position in kWakeupSteps is the step number, so the order of that table matters; a word
    // not found leaves end(), which must be ruled out before the subtraction.
    const auto step = std::find(kWakeupSteps.begin(), kWakeupSteps.end(), getU32(sector.data() + kWakeupStepOffset));
    const bool wakeup = getU32(sector.data() + kWakeupMarkerOffset) == kWakeupMarker && step != kWakeupSteps.end() &&
                        crcMatches(sector);
    return wakeup ? static_cast<int>(step - kWakeupSteps.begin()) : -1;
}

bool isWakeupSector(const Sector& sector) { return wakeupStep(sector) >= 0; }

bool isConfigurationWrite(const Sector& frame) {
    return Command{frame[kFrameClass], frame[kFrameCode]} == kCmdWriteConfig;
}

// Does not test the signature, status or CRC of `frame`; that is isCommandFrame()'s part.
// writeConfiguration() gets the whole set and the controller number, while other commands see just
// the one controller.
Sector answer(DriveSet& set, int controller, const Sector& frame) {
    Sector reply{};
    putU32(reply.data() + kFrameSignature, kSignatureWord);
    std::memcpy(reply.data() + kFrameSequence, frame.data() + kFrameSequence, 4);
    reply[kFrameTarget] = 0;
    reply[kFrameClass] = frame[kFrameClass];
    reply[kFrameCode] = frame[kFrameCode];
    // The payload may run to the end of the sector (the status block's
    // controller id sits where a request has its tag), so a reply carries
    // no tag and no CRC.
    reply[kFrameStatus] = isConfigurationWrite(frame) ? writeConfiguration(set, controller, frame)
                                                      : carryOut(set.controller(controller), frame, reply);
    return reply;
}

// Each fault changes its own field, so several can be combined. Stepping class or code by one
// gives a different value even at the wrap from 0xFF to 0x00; a replyStatus of zero keeps the real
// status.
void applyReplyFaults(Sector& reply, const DriveFaults& faults) {
    if (faults.wrongSequence) putU32(reply.data() + kFrameSequence, getU32(reply.data() + kFrameSequence) + 1);
    if (faults.wrongTarget) reply[kFrameTarget] = 1;
    if (faults.wrongClass) reply[kFrameClass] = static_cast<uint8_t>(reply[kFrameClass] + 1);
    if (faults.wrongCode) reply[kFrameCode] = static_cast<uint8_t>(reply[kFrameCode] + 1);
    if (faults.replyStatus) reply[kFrameStatus] = faults.replyStatus;
}

void encodePortEntry(const Port& port, uint8_t* e) {
    std::memset(e, 0, kPortEntrySize);
    if (!port.disk) return;
    const Disk& disk = *port.disk;
    ata::putText(e, 40, disk.model);
    ata::putText(e + 40, 20, disk.serial);
    putU32(e + 60, disk.capacityUnits());
    const Membership* memberships[2] = {&port.first, &port.second};
    for (int m = 0; m < 2; ++m) {
        // The two memberships take bytes 65-67 and 69-71; byte 68 stays zero.
        uint8_t* at = e + 65 + 4 * m;
        at[0] = memberships[m]->flag ? 1 : 0;
        at[1] = memberships[m]->raidSlot;
        at[2] = memberships[m]->memberIndex;
    }
    e[72] = port.state;
    e[74] = disk.attribute;
    putU16(e + 76, disk.backupSupport ? 1 : 0);
    putU16(e + 78, disk.remainingSectors());
}

void encodeRaidEntry(const RaidSet& set, uint8_t* e) {
    std::memset(e, 0, kRaidEntrySize);
    if (!set.used()) return;
    ata::putText(e + 4, 40, set.name);
    ata::putText(e + 44, 20, set.serial);
    putU32(e + 64, set.size);
    e[68] = set.existence;
    const bool backupState = set.state == corvan::kRaidBackup;
    // With no extra flags, a set in the Backup state whose backup flag is also set goes out as
    // kRaidRebuilding with flags 0x00A1.
    e[70] = backupState ? uint8_t{corvan::kRaidRebuilding} : set.state;
    e[84] = set.level;
    e[85] = static_cast<uint8_t>(set.members.size());
    uint16_t flags = set.extraFlags;
    if (set.backup) flags |= kRaidFlagBackup;
    if (backupState) flags |= kRaidFlagsBackupState;
    putU16(e + 90, flags);
    e[92] = set.attribute;
    e[93] = set.rebuildSlot;
    putU32(e + 96, set.rebuildPosition);
    std::memcpy(e + 124, set.password.data(), set.password.size());
    // Stops at kRaidSlotCount records however many members the set holds, which bounds how far
    // this writes into the entry.
    for (size_t j = 0; j < set.members.size() && j < static_cast<size_t>(kRaidSlotCount); ++j) {
        const RaidMember& m = set.members[j];
        uint8_t* w = e + kRaidMembersOffset + kRaidMemberRecordSize * j;
        w[0] = m.present ? 1 : 0;
        w[4] = m.attribute;
        w[6] = m.membershipSlot;
        w[7] = m.port;
        putU32(w + 8, m.offset);
        putU32(w + 12, m.size);
    }
}

void encodeStatusPayload(const Controller& ctl, uint8_t* p) {
    std::memset(p, 0, kReplyPayloadSize);
    const ControllerStatus& s = ctl.status;
    p[0] = s.firstStatusByte;
    p[1] = s.modeBits;
    putU16(p + 2, s.statusWord);
    putU32(p + 4, s.featureFlags);
    // The two texts fill bytes 20-51 and 52-83, right up to the summary at 84, so a longer text
    // has to be cut.
    putRawText(p + 20, 32, s.firstText);
    putRawText(p + 52, 32, s.secondText);
    // Summary: present, capability bits, geometry and timing of the chip.
    p[84] = 1;
    p[85] = 0x70;
    putU32(p + 86, 16);
    p[94] = 3;
    p[106] = 2;
    p[107] = 0x40;
    p[110] = 2;
    p[111] = 0x20;
    p[114] = 1;
    p[115] = 0x10;
    p[117] = 1;
    p[118] = 8;
    std::memcpy(p + kStatusEventFlags, ctl.eventFlags.data(), kStatusEventFlagCount);
    putU16(p + kStatusControllerId, ctl.id);
}

}  // namespace emu::firmware
