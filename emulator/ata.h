// ATA conventions the emulated disks and firmware share: text fields in ATA
// order and the IDENTIFY DEVICE data block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sector_media.h"

namespace emu::ata {

// Writes `text` into a `width`-byte field in ATA order: blank-padded, each
// pair of characters swapped. Longer text is cut.
void putText(uint8_t* field, size_t width, std::string_view text);

// Reads such a field back in reading order, trailing blanks and zeros dropped.
std::string getText(const uint8_t* field, size_t width);

// The 512 bytes of IDENTIFY DEVICE data of a disk.
Sector identifyData(std::string_view model, std::string_view serial, uint64_t sectors);

}  // namespace emu::ata
