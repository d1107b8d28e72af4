/*
 * Models the flash chip as a map of pages and carries out one SPI operation per request frame.
 * spiTransfer() echoes the request block, matches it against the known operations and calls a
 * helper to program or erase. Either one starts a busy count that status reads run down, so the
 * chip stays busy until it is polled, however long that takes.
 */
#include "spi_flash.h"

#include <cstring>

#include "corvan_wire.h"
#include "firmware.h"

namespace emu {

using namespace corvan::wire;

uint8_t SpiFlash::byteAt(uint32_t address) const {
    const auto page = pages.find(address / kFlashPageSize);
    return page == pages.end() ? uint8_t{0xFF} : page->second[address % kFlashPageSize];
}

std::vector<uint8_t> SpiFlash::read(uint32_t address, size_t length) const {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = byteAt(static_cast<uint32_t>(address + i));
    return bytes;
}

namespace firmware {

namespace {

// The SPI block as the request frame carries it.
struct SpiRequest {
    // Points into the request frame and owns nothing, so the frame must outlive it.
    const uint8_t* block;
    uint8_t opcode() const { return block[kSpiOpcode]; }
    uint16_t length() const { return getU16(block + kSpiLength); }
    uint32_t address() const { return getU32(block + kSpiAddress); }
    const uint8_t* data() const { return block + kSpiData; }
    bool writeEnabled() const { return block[kSpiHasPrefix] == 1 && block[kSpiPrefixOpcode] == kSpiWriteEnable; }
    bool is(const SpiOperation& op) const {
        return block[kSpiControl0] == op.control0 && block[kSpiControl1] == op.control1 && opcode() == op.opcode;
    }
};

bool fits(const SpiFlash& flash, uint32_t address, size_t length) {
    // Comparing with the space left avoids the overflow that address + length could have.
    return address < flash.size && length <= flash.size - address;
}

void programPage(SpiFlash& flash, uint32_t address, const uint8_t* data, uint16_t length) {
    const uint32_t pageStart = address - address % kFlashPageSize;
    // A missing page is created as 256 bytes of 0xFF, so the AND below starts from the erased
    // state.
    std::vector<uint8_t>& page = flash.pages.try_emplace(pageStart / kFlashPageSize, kFlashPageSize, 0xFF).first->second;
    // Address 0x1FE with length 4 touches bytes 0xFE, 0xFF, 0x00 and 0x01 of page 1; a byte 0xF0
    // programmed with 0x3C becomes 0x30.
    for (uint16_t i = 0; i < length; ++i) page[(address + i) % kFlashPageSize] &= data[i];
    flash.programs.push_back({address, length});
    flash.busyPollsLeft = flash.programBusyPolls;
}

void eraseChip(SpiFlash& flash) {
    flash.pages.clear();
    flash.programs.clear();
    flash.busyPollsLeft = flash.eraseBusyPolls;
}

}  // namespace

uint8_t spiTransfer(SpiFlash& flash, const Sector& frame, Sector& reply) {
    const SpiRequest request{frame.data() + kFramePayload16};
    uint8_t* answer = reply.data() + kFramePayload16;
    std::memcpy(answer, request.block, kSpiBlockSize);
    // Tested after the echo but before any operation, so a forced failure returns the block and
    // leaves the flash unchanged.
    if (flash.failingOpcode != 0 && request.opcode() == flash.failingOpcode) return kStatusBadRequest;

    if (request.is(kSpiReadStatus)) {
        // The answer is taken before the count drops, so programBusyPolls of 1 gives exactly one
        // busy reading.
        answer[kSpiData] = flash.busy() ? kSpiBusyBit : 0;
        if (flash.busy()) --flash.busyPollsLeft;
    } else if (request.is(kSpiRead)) {
        if (request.length() > kSpiDataSize || !fits(flash, request.address(), request.length()))
            return kStatusBadRequest;
        const std::vector<uint8_t> bytes = flash.read(request.address(), request.length());
        std::memcpy(answer + kSpiData, bytes.data(), bytes.size());
    } else if (request.is(kSpiPageProgram)) {
        if (request.length() > kSpiPageSize || !fits(flash, request.address(), request.length()))
            return kStatusBadRequest;
        // Without write enable, or while busy, the chip ignores the command.
        if (request.writeEnabled() && !flash.busy())
            programPage(flash, request.address(), request.data(), request.length());
    } else if (request.is(kSpiChipErase)) {
        if (request.writeEnabled() && !flash.busy()) eraseChip(flash);
    } else {
        return kStatusBadRequest;
    }
    return kStatusSuccess;
}

}  // namespace firmware

}  // namespace emu
