/*
 * Builds the IDENTIFY DEVICE block of an emulated disk and converts text to and from the byte
 * order ATA uses for it. Fields are addressed by 16-bit word number, so word n starts at byte 2n.
 * The checksum covers what was written before it and so has to come last.
 */
#include "ata.h"

#include <algorithm>

#include "corvan_wire.h"

namespace emu::ata {

namespace {

using corvan::wire::putU16;

constexpr size_t kSerialWord = 10, kSerialWidth = 20;
constexpr size_t kFirmwareWord = 23, kFirmwareWidth = 8;
constexpr size_t kModelWord = 27, kModelWidth = 40;
// The largest sector count that 28 bits can hold.
constexpr uint64_t kLba28Limit = 0x0FFFFFFF;

void putWord(Sector& data, size_t word, uint16_t value) { putU16(data.data() + 2 * word, value); }

}  // namespace

void putText(uint8_t* field, size_t width, std::string_view text) {
    for (size_t i = 0; i < width; ++i) {
        // "EMU1.0" in a field of 8 becomes "ME1U0." and two blanks.
        const size_t source = i ^ 1;  // the other character of the pair
        field[i] = source < text.size() ? static_cast<uint8_t>(text[source]) : ' ';
    }
}

// The width must be even: with 5, index 4 would read byte 5, past the field.
std::string getText(const uint8_t* field, size_t width) {
    std::string text;
    for (size_t i = 0; i < width; ++i) text.push_back(static_cast<char>(field[i ^ 1]));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

Sector identifyData(std::string_view model, std::string_view serial, uint64_t sectors) {
    Sector data{};
    putWord(data, 0, 0x0040);             // fixed disk
    putWord(data, 1, 16383);              // default cylinders, heads, sectors per track
    putWord(data, 3, 16);
    putWord(data, 6, 63);
    putText(data.data() + 2 * kSerialWord, kSerialWidth, serial);
    putText(data.data() + 2 * kFirmwareWord, kFirmwareWidth, "EMU1.0");
    putText(data.data() + 2 * kModelWord, kModelWidth, model);
    putWord(data, 47, 0x8010);
    putWord(data, 49, 0x0300);            // LBA and DMA
    putWord(data, 53, 0x0006);
    // A larger disk reports the limit in words 60 and 61: 0x12345678 sectors give 0x0FFFFFFF. Its
    // full count is in words 100 to 103.
    const uint64_t lba28 = std::min(sectors, kLba28Limit);
    putWord(data, 60, static_cast<uint16_t>(lba28));
    putWord(data, 61, static_cast<uint16_t>(lba28 >> 16));
    putWord(data, 80, 0x01F0);            // ATA-4 to ATA-8
    putWord(data, 82, 0x346B);
    putWord(data, 83, 0x7400);            // 48-bit addressing
    putWord(data, 84, 0x4163);
    putWord(data, 85, 0x3469);
    putWord(data, 86, 0xB400);
    putWord(data, 87, 0x4163);
    for (size_t i = 0; i < 4; ++i) putWord(data, 100 + i, static_cast<uint16_t>(sectors >> (16 * i)));
    // Integrity word: signature 0xA5 and a checksum that makes all bytes sum to 0.
    data[510] = 0xA5;
    uint8_t sum = 0;
    for (size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    // If the first 511 bytes sum to 0x3C, this byte is 0xC4 and the total wraps to 0.
    data[511] = static_cast<uint8_t>(-sum);
    return data;
}

}  // namespace emu::ata
