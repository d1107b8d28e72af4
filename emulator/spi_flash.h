// The serial (SPI) flash that holds a controller's firmware, as the host
// reaches it through CmdSpiTransfer: read, read status, page program and
// chip erase. Erased bytes read 0xFF; a page program only clears bits and
// wraps within its 256-byte page, as on a NOR flash chip. Program and erase
// need the write-enable prefix and are ignored while the chip is busy.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sector_media.h"

namespace emu {

constexpr uint32_t kFlashPageSize = 256;

struct FlashProgram {
    uint32_t address = 0;
    uint16_t length = 0;
    bool operator==(const FlashProgram&) const = default;
};

struct SpiFlash {
    uint32_t size = 1u << 20;                // bytes
    std::map<uint32_t, std::vector<uint8_t>> pages;  // by page number; a missing page is erased
    int eraseBusyPolls = 3;                  // status reads that show busy after a chip erase
    int programBusyPolls = 1;                // status reads that show busy after a page program
    int busyPollsLeft = 0;
    uint8_t failingOpcode = 0;               // a transfer with this opcode fails (0: none)
    std::vector<FlashProgram> programs;      // page programs since the last chip erase

    uint8_t byteAt(uint32_t address) const;
    std::vector<uint8_t> read(uint32_t address, size_t length) const;
    bool busy() const { return busyPollsLeft > 0; }
};

namespace firmware {

// Carries out the SPI block of a CmdSpiTransfer frame on `flash`, echoes the
// block into the reply with the read data or status byte, and returns the
// reply's status.
uint8_t spiTransfer(SpiFlash& flash, const Sector& frame, Sector& reply);

}  // namespace firmware

}  // namespace emu
