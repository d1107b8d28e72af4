/*
 * Replaces the firmware in a controller's SPI flash by sending flash operations through the
 * command sector of one of its drives. The public operations fill a zeroed block and pass it to
 * one shared helper, which adds the opcode and sends it. An update checks the image on its own,
 * takes the drive lock, finds the command sector, compares the header with the controller's
 * status, and then erases, waits and programs page by page. That order keeps a mismatched image
 * from costing the controller its present firmware.
 */
#include "firmware_update.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "controller_access.h"
#include "corvan_wire.h"
#include "drive_lock.h"
#include "library_state.h"
#include "transport.h"

namespace corvan {

using namespace wire;

namespace {

// Counted in sleeps of kBusyPollMs: 1000 polls give an erase about 50 s, 50 polls give a page
// about 2.5 s, status reads not included.
constexpr int kEraseBusyPolls = 1000;
constexpr int kPageBusyPolls = 50;
constexpr unsigned kBusyPollMs = 50;
constexpr uint8_t kSpiTransferCode = 1;

// Read without a lock: it is one word, and the update writes it while it
// holds the drives.
std::atomic<uint32_t> g_progress{0};

using SpiBlock = std::array<uint8_t, kSpiBlockSize>;

// One CmdSpiTransfer; on success `block` holds the reply's SPI block.
bool Transfer(OpenDrive* drive, uint32_t sector, const SpiOperation& op, bool writeEnable, SpiBlock& block) {
    block[kSpiControl0] = op.control0;
    block[kSpiControl1] = op.control1;
    block[kSpiOpcode] = op.opcode;
    if (writeEnable) {
        // SPI flash drops its write-enable latch after each program or erase, so each such
        // transfer has to bring its own write enable.
        block[kSpiHasPrefix] = 1;
        block[kSpiPrefixOpcode] = kSpiWriteEnable;
    }
    return SpiCommand(drive, sector, block.data(), kSpiTransferCode);
}

// Reads the status, and while the flash is busy polls it again up to
// `polls` times. True once it is ready; false when it stays busy or a read fails.
bool WaitUntilReady(OpenDrive* drive, uint32_t sector, int polls) {
    uint8_t status = 0;
    if (!SpiReadStatus(drive, sector, &status)) return false;
    for (int poll = 0; (status & kSpiBusyBit) && poll < polls; ++poll) {
        LibrarySleep(kBusyPollMs);
        if (!SpiReadStatus(drive, sector, &status)) return false;
    }
    return !(status & kSpiBusyBit);
}

// What can be checked of an image without the controller.
bool LooksLikeImage(int32_t length, const uint8_t* image) {
    using namespace firmware_image;
    // The cast keeps the comparison signed; against a size_t, a negative length would turn into a
    // huge value and pass.
    if (!image || length < static_cast<int32_t>(kHeaderSize)) return false;
    for (size_t i = 0; i < std::size(kIdentifierBytes); ++i)
        if (image[kIdentifierBytes[i]] != kIdentifier[i]) return false;
    return true;
}

// The image's header against the controller's status block.
int32_t CheckHeader(const uint8_t* image, const uint8_t status[kReplyPayloadSize]) {
    using namespace firmware_image;
    // A first status byte of 2 calls for variant 0x70; the sum is cut to one byte, so 11 calls for
    // 0x00.
    if (image[kVariant] != VariantFor(status[0])) return kUpdateWrongVariant;
    if (getU32(image + kSignatureAt) != Library().signatureWord) return kUpdateWrongSignature;
    for (size_t i = 0; i < std::size(kFixedBytes); ++i)
        if (image[kFixedBytes[i]] != kFixedValues[i]) return kUpdateWrongHeader;
    if (getU16(image + kReservedAt) != 0) return kUpdateReservedNotZero;
    return kUpdateSucceeded;
}

int32_t EraseFlash(OpenDrive* drive, uint32_t sector) {
    if (!SpiChipErase(drive, sector)) return kUpdateEraseFailed;
    return WaitUntilReady(drive, sector, kEraseBusyPolls) ? kUpdateSucceeded : kUpdateEraseNotFinished;
}

int32_t WritePages(OpenDrive* drive, uint32_t sector, uint32_t length, const uint8_t* image) {
    for (uint32_t written = 0; written < length;) {
        // Only the last page may be short, so each one starts on a page boundary: with 256-byte
        // pages, 600 bytes go out as 256, 256 and 88.
        const auto page = static_cast<uint16_t>(std::min<uint32_t>(length - written, kSpiPageSize));
        if (!SpiPageProgram(drive, sector, written, image + written, page) ||
            !WaitUntilReady(drive, sector, kPageBusyPolls))
            return kUpdateProgramFailed;
        written += page;
        // Multiplied in 64 bits, since written * 100 overflows 32 bits from about 43 MB; 256 of
        // 600 bytes gives 42.
        g_progress.store(static_cast<uint32_t>(uint64_t{written} * 100 / length));
    }
    return kUpdateSucceeded;
}

}  // namespace

bool SpiRead(OpenDrive* drive, uint32_t sector, uint32_t address, uint16_t length, uint8_t* out) {
    if (!out || length > kSpiDataSize) return false;
    SpiBlock block{};
    putU16(block.data() + kSpiLength, length);
    putU32(block.data() + kSpiAddress, address);
    if (!Transfer(drive, sector, kSpiRead, false, block)) return false;
    std::memcpy(out, block.data() + kSpiData, length);
    return true;
}

bool SpiReadStatus(OpenDrive* drive, uint32_t sector, uint8_t* status) {
    SpiBlock block{};
    if (!status || !Transfer(drive, sector, kSpiReadStatus, false, block)) return false;
    *status = block[kSpiData];
    return true;
}

// Success means the transfer went through, not that the flash is done: wait until it is ready
// before the next operation.
bool SpiPageProgram(OpenDrive* drive, uint32_t sector, uint32_t address, const uint8_t* data, uint16_t length) {
    if (!data || length > kSpiPageSize) return false;
    SpiBlock block{};
    putU16(block.data() + kSpiLength, length);
    putU32(block.data() + kSpiAddress, address);
    std::memcpy(block.data() + kSpiData, data, length);
    return Transfer(drive, sector, kSpiPageProgram, true, block);
}

bool SpiChipErase(OpenDrive* drive, uint32_t sector) {
    SpiBlock block{};
    return Transfer(drive, sector, kSpiChipErase, true, block);
}

int32_t UpdateFirmware(int controller, int /*reserved*/, int32_t length, const uint8_t* image) {
    // Reset before any check, so that a rejected image doesn't leave the previous update's
    // percentage showing.
    g_progress.store(0);
    if (!LooksLikeImage(length, image)) return kUpdateNotAnImage;
    if (controller < 0 || controller >= kMaxControllers) return kUpdateNoAnswer;

    const DriveLock lock;
    if (!lock.held()) return kUpdateNoAnswer;
    const std::unique_ptr<OpenDrive> drive = OpenControllerDrive(Library().slots[controller]);
    if (!drive) return kUpdateNoAnswer;
    // Searched for afresh instead of taken from the slot's recorded sector; every later step of
    // the update uses this one.
    const auto sector = static_cast<uint32_t>(LocateCommandSector(drive.get()));
    std::array<uint8_t, kReplyPayloadSize> status{};
    if (!GetStatusBlock(drive.get(), sector, status.data())) return kUpdateNoAnswer;

    if (const int32_t header = CheckHeader(image, status.data()); header != kUpdateSucceeded) return header;
    if (const int32_t erased = EraseFlash(drive.get(), sector); erased != kUpdateSucceeded) return erased;
    return WritePages(drive.get(), sector, static_cast<uint32_t>(length), image);
}

uint32_t GetUpdateProgress() { return g_progress.load(); }

}  // namespace corvan
