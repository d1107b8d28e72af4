/*
 * Builds a one-partition table on a drive's media, as an MBR or as a GPT with its backup copy.
 * writePartitionTable() has checkLayout() reject a bad layout before anything is written, then
 * picks a signature that ends up in the MBR or seeds the GPT's GUIDs. The contents follow from the
 * layout, the serial and the sector count alone, so the same input gives the same bytes. Only
 * table sectors are written; the rest of the media is left as it was.
 */
#include "partition_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "corvan_wire.h"

namespace emu {

namespace {

using corvan::wire::putU16;
using corvan::wire::putU32;

constexpr uint32_t kGptMinFirstLba = 34;       // protective MBR, header, 32 entry sectors
constexpr uint32_t kGptEntryCount = 128;
constexpr uint32_t kGptEntrySize = 128;
constexpr uint32_t kGptEntrySectors = kGptEntryCount * kGptEntrySize / kSectorBytes;
// Both schemes share this minimum of 2 * 34 + 1 = 69 sectors, which leaves a GPT two usable LBAs,
// 34 and 35.
constexpr uint64_t kMinSectors = 2 * kGptMinFirstLba + 1;

void putU64(uint8_t* p, uint64_t v) {
    putU32(p, static_cast<uint32_t>(v));
    putU32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint32_t hashOf(std::string_view text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char ch : text) h = (h ^ ch) * 16777619u;
    // Zero is mapped to 1 because a zero signature in a layout means that none was given.
    return h ? h : 1;
}

// The reflected CRC-32 that GPT headers and entry arrays carry.
uint32_t gptCrc(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A 16-byte GUID made up from a 32-bit seed.
void putGuid(uint8_t* p, uint32_t seed, uint32_t salt) {
    // Each 32-bit quarter hashes a text such as "7:100" for seed 7 and salt 100. Salts must lie at
    // least 4 apart, as 0 and 100 do here, or two GUIDs from one seed would share quarters.
    for (int i = 0; i < 4; ++i) putU32(p + 4 * i, hashOf(std::to_string(seed) + ":" + std::to_string(salt + i)));
    p[7] = static_cast<uint8_t>((p[7] & 0x0F) | 0x40);  // version 4
    p[8] = static_cast<uint8_t>((p[8] & 0x3F) | 0x80);
}

void putMbrEntry(uint8_t* entry, uint8_t boot, uint8_t type, uint32_t firstLba, uint32_t count) {
    entry[0] = boot;
    const uint8_t chsPastLimit[3] = {0xFE, 0xFF, 0xFF};  // addresses beyond CHS: LBA only
    std::memcpy(entry + 1, chsPastLimit, 3);
    entry[4] = type;
    std::memcpy(entry + 5, chsPastLimit, 3);
    putU32(entry + 8, firstLba);
    putU32(entry + 12, count);
}

// Saturates instead of wrapping: 0x100000000 sectors give 0xFFFFFFFF, where a plain cast would
// give 0.
uint32_t clampToU32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

Sector masterBootRecord(uint32_t signature, uint8_t boot, uint8_t type, uint32_t firstLba, uint32_t count) {
    Sector mbr{};
    putU32(mbr.data() + 440, signature);
    putMbrEntry(mbr.data() + 446, boot, type, firstLba, count);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

void writeGpt(SectorMedia& media, const PartitionLayout& layout, uint32_t seed) {
    const uint64_t last = media.sectorCount() - 1;
    media.setSector(0, masterBootRecord(0, 0x00, 0xEE, 1, clampToU32(last)));

    // Entry 0: a basic data partition from the first LBA to the last usable one.
    std::vector<uint8_t> entries(kGptEntryCount * kGptEntrySize, 0);
    static const uint8_t kBasicData[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                           0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
    std::memcpy(entries.data(), kBasicData, 16);
    putGuid(entries.data() + 16, seed, 100);
    // The backup entries and header take the last 33 sectors: with 1000 sectors the header is at
    // 999, the entries are at 967-998 and the last usable LBA is 966.
    const uint64_t lastUsable = last - 1 - kGptEntrySectors;
    putU64(entries.data() + 32, layout.firstLba);
    putU64(entries.data() + 40, lastUsable);
    const char16_t name[] = u"Data";
    for (size_t i = 0; name[i]; ++i) putU16(entries.data() + 56 + 2 * i, name[i]);
    // Covers all 128 entries, empty ones included, so the entries must be final before this line.
    const uint32_t entriesCrc = gptCrc(entries.data(), entries.size());

    auto header = [&](uint64_t self, uint64_t other, uint64_t entriesLba) {
        Sector h{};
        std::memcpy(h.data(), "EFI PART", 8);
        putU32(h.data() + 8, 0x00010000);
        putU32(h.data() + 12, 92);
        putU64(h.data() + 24, self);
        putU64(h.data() + 32, other);
        putU64(h.data() + 40, kGptMinFirstLba);
        putU64(h.data() + 48, lastUsable);
        putGuid(h.data() + 56, seed, 0);
        putU64(h.data() + 72, entriesLba);
        putU32(h.data() + 80, kGptEntryCount);
        putU32(h.data() + 84, kGptEntrySize);
        putU32(h.data() + 88, entriesCrc);
        // Must come last: the CRC covers the 92 header bytes with its own field at 16 still zero.
        putU32(h.data() + 16, gptCrc(h.data(), 92));
        return h;
    };
    media.setSector(1, header(1, last, 2));
    media.setSector(last, header(last, 1, last - kGptEntrySectors));
    for (uint32_t i = 0; i < kGptEntrySectors; ++i) {
        Sector s{};
        std::memcpy(s.data(), entries.data() + i * kSectorBytes, kSectorBytes);
        media.setSector(2 + i, s);
        media.setSector(last - kGptEntrySectors + i, s);
    }
}

}  // namespace

void checkLayout(const PartitionLayout& layout, uint64_t sectors) {
    if (sectors < kMinSectors) throw Error("a drive needs at least " + std::to_string(kMinSectors) + " sectors");
    const uint32_t minFirst = layout.scheme == PartitionScheme::Gpt ? kGptMinFirstLba : 1;
    // With 1000 sectors a GPT partition may start at 34 to 966; the size check above keeps this
    // subtraction from going below zero.
    const uint64_t maxFirst = layout.scheme == PartitionScheme::Gpt ? sectors - 2 - kGptEntrySectors : sectors - 1;
    if (layout.firstLba < minFirst || layout.firstLba > maxFirst)
        throw Error("first partition LBA " + std::to_string(layout.firstLba) + " must lie between " +
                    std::to_string(minFirst) + " and " + std::to_string(maxFirst));
}

void writePartitionTable(SectorMedia& media, const PartitionLayout& layout, std::string_view serial) {
    checkLayout(layout, media.sectorCount());
    const uint32_t signature = layout.diskSignature ? layout.diskSignature : hashOf(serial);
    if (layout.scheme == PartitionScheme::Gpt) {
        writeGpt(media, layout, signature);
        return;
    }
    const uint32_t count = clampToU32(media.sectorCount() - layout.firstLba);
    media.setSector(0, masterBootRecord(signature, layout.bootable ? 0x80 : 0x00, 0x07, layout.firstLba, count));
}

}  // namespace emu
