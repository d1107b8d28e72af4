// The controller's wire format: the constants by which the firmware
// recognises our frames, the layout of a command frame and a wake-up
// sector, the command set, and the frame CRC.
//
// This header is shared by the controller library and the emulated
// controller firmware; nothing else defines these values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvan::wire {

// --- Constants the firmware recognises ------------------------------------

constexpr uint32_t kSignatureWord = 0x4E56524Fu;   // stamped into every frame
constexpr uint32_t kWakeupMarker = 0xC0A1E5CEu;    // word 0 of a wake-up sector
constexpr std::array<uint32_t, 4> kWakeupSteps = { // word 1, by step number
    0x1B3F5A01u, 0x2C4E6B02u, 0x3D5F7C03u, 0x4E608D04u};
constexpr uint32_t kCrcSeed = 0x5A17C3E9u;         // initial CRC register

constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;

// --- Sectors and frames ----------------------------------------------------

constexpr size_t kSectorSize = 512;
constexpr size_t kCrcCoveredBytes = 508;           // bytes 0-507, 127 words
constexpr size_t kCrcCoveredWords = kCrcCoveredBytes / 4;

// COMMAND_FRAME offsets
constexpr size_t kFrameSignature = 0;
constexpr size_t kFrameSequence = 4;
constexpr size_t kFrameTarget = 8;
constexpr size_t kFrameClass = 9;
constexpr size_t kFrameCode = 10;
constexpr size_t kFrameStatus = 11;
constexpr size_t kFramePayload = 12;               // 500 bytes of reply from here
constexpr size_t kFramePayload16 = 16;             // 496 bytes of reply from here
constexpr size_t kFrameTag = 506;
constexpr size_t kFrameCrc = 508;

constexpr uint8_t kStatusRequest = 0xFF;           // status byte of a request
constexpr uint8_t kStatusSuccess = 0x00;
constexpr uint16_t kFrameTagDefault = 10;          // 0 in CmdGetStatus

constexpr size_t kReplyPayloadSize = 500;          // bytes 12-511
constexpr size_t kReplyPayload16Size = 496;        // bytes 16-511

// WAKEUP_SECTOR offsets
constexpr size_t kWakeupMarkerOffset = 0;
constexpr size_t kWakeupStepOffset = 4;
constexpr size_t kWakeupCountingStart = 16;        // byte i holds i mod 256, 16-503
constexpr size_t kWakeupBalance = 504;
constexpr size_t kWakeupCrc = 508;

// --- The command set (class, code) -----------------------------------------

struct Command {
    uint8_t cls;
    uint8_t code;
};
constexpr bool operator==(Command a, Command b) { return a.cls == b.cls && a.code == b.code; }

constexpr Command kCmdGetStatus{1, 1};
constexpr Command kCmdSetControllerId{1, 2};
constexpr Command kCmdClearEvents{1, 3};
constexpr Command kCmdGetPortTable{2, 1};
constexpr Command kCmdAtaPassThrough{2, 3};
constexpr Command kCmdSetRaidName{2, 4};
constexpr Command kCmdGetRaidEntry{3, 2};
constexpr Command kCmdWriteConfig{3, 4};
constexpr Command kCmdSetProperty{3, 6};
constexpr Command kCmdSpiTransfer{4, 1};

// --- Reply payload layouts the library reads -------------------------------

// CmdGetStatus payload (500 bytes from frame byte 12)
constexpr size_t kStatusEventFlags = 484;          // ten bytes
constexpr size_t kStatusEventFlagCount = 10;
constexpr size_t kStatusControllerId = 494;        // uint16

constexpr size_t kPortEntrySize = 80;              // PORT_TABLE_ENTRY
constexpr size_t kPortTableSize = 5 * kPortEntrySize;
constexpr size_t kRaidEntrySize = 420;             // RAID_TABLE_ENTRY
constexpr size_t kRaidMemberRecordSize = 32;
constexpr size_t kRaidMembersOffset = 164;

constexpr size_t kConfigBlockSize = 480;
constexpr size_t kPropertyBlockSize = 76;

// --- Request blocks the firmware reads --------------------------------------

// Configuration block (CmdWriteConfig): twenty 16-byte member entries, then
// five 32-byte RAID entries, one per set to create.
constexpr int kConfigMemberEntries = 20;
constexpr size_t kConfigMemberEntrySize = 16;
constexpr size_t kConfigRaidEntries = 320;
constexpr size_t kConfigRaidEntrySize = 32;
constexpr uint16_t kConfigKeptDataMark = 0xA1;  // RAID entry byte 6 of a set that keeps member 0's data

// Operation codes of a member entry.
enum : uint8_t {
    kOpCreate = 0xF4,
    kOpCreateKeepData = 0xB5,
    kOpTakeAlong = 0x48,          // a member of an existing set that the creation takes along
    kOpTakeAlongKeepData = 0x09,
    kOpDelete = 0xD8,
    kOpDeleteKeepData = 0x99,
};

// Property block (CmdSetProperty, from frame byte 12).
constexpr uint8_t kPropertyNames = 1;
constexpr uint8_t kPropertySetupPassword = 2;
constexpr size_t kPropertyFirstText = 4;    // 40 bytes
constexpr size_t kPropertySecondText = 44;  // 24 bytes
constexpr size_t kPropertyPassword = 68;    // 8 bytes
constexpr size_t kPropertyFirstTextSize = 40;
constexpr size_t kPropertySecondTextSize = 24;
constexpr size_t kSpiBlockSize = 480;
constexpr size_t kAtaBufferSize = 480;

// SPI block: the 480-byte request of CmdSpiTransfer at frame bytes 16-495,
// echoed in the reply with the read data or status byte in its data area.
constexpr size_t kSpiControl0 = 0;
constexpr size_t kSpiControl1 = 1;
constexpr size_t kSpiOpcode = 2;
constexpr size_t kSpiHasPrefix = 4;                // 1: the prefix opcode goes first
constexpr size_t kSpiPrefixOpcode = 6;
constexpr size_t kSpiLength = 10;                  // uint16
constexpr size_t kSpiAddress = 12;                 // uint32
constexpr size_t kSpiData = 16;
constexpr size_t kSpiDataSize = kSpiBlockSize - kSpiData;  // 464
constexpr size_t kSpiPageSize = 256;               // the most one page program writes

constexpr uint8_t kSpiWriteEnable = 0x06;          // the prefix of program and erase
constexpr uint8_t kSpiBusyBit = 0x01;              // in the status register

// An SPI operation: its two control bytes and opcode.
struct SpiOperation {
    uint8_t control0;
    uint8_t control1;
    uint8_t opcode;
};
constexpr SpiOperation kSpiRead{0x33, 0xE9, 0x03};
constexpr SpiOperation kSpiReadStatus{0x31, 0x08, 0x05};
constexpr SpiOperation kSpiPageProgram{0x33, 0xE5, 0x02};
constexpr SpiOperation kSpiChipErase{0x31, 0x00, 0xC7};

// --- Little-endian access ----------------------------------------------------

inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// --- CRC ---------------------------------------------------------------------

using CrcTable = std::array<uint32_t, 256>;

// MSB-first (non-reflected) table for the frame polynomial.
constexpr CrcTable makeCrcTable() {
    CrcTable table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kCrcPolynomial : (r << 1);
        table[i] = r;
    }
    return table;
}

// One byte into the register.
constexpr uint32_t crcStep(const CrcTable& table, uint32_t crc, uint8_t b) {
    return (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
}

// CRC over consecutive little-endian 32-bit words, each fed most significant
// byte first; no reflection and no final XOR.
inline uint32_t crcOverWords(const CrcTable& table, uint32_t seed, const uint8_t* bytes, size_t wordCount) {
    uint32_t crc = seed;
    for (size_t w = 0; w < wordCount; ++w) {
        const uint32_t word = getU32(bytes + 4 * w);
        for (int shift = 24; shift >= 0; shift -= 8) crc = crcStep(table, crc, static_cast<uint8_t>(word >> shift));
    }
    return crc;
}

// The CRC that a frame or wake-up sector carries at byte 508.
inline uint32_t sectorCrc(const uint8_t* sector) {
    static constexpr CrcTable table = makeCrcTable();
    return crcOverWords(table, kCrcSeed, sector, kCrcCoveredWords);
}

}  // namespace corvan::wire
