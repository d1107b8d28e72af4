// Firmware update over the controller's serial (SPI) flash: the four SPI
// operations of CmdSpiTransfer, and the update that checks an image against
// the controller, erases the flash and writes the image page by page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive_access.h"

namespace corvan {

// Results of UpdateFirmware.
enum : int32_t {
    kUpdateSucceeded = 0,
    kUpdateNotAnImage = 1,        // wrong identifier, or shorter than its header
    kUpdateWrongSignature = 2,    // the image's signature word is not the frames'
    kUpdateWrongVariant = 3,      // made for another controller variant
    kUpdateReservedNotZero = 4,   // the uint16 at byte 14 is not 0
    kUpdateWrongHeader = 8,       // a fixed header byte differs
    kUpdateNoAnswer = 9,          // the controller can't be reached
    kUpdateEraseFailed = 10,
    kUpdateEraseNotFinished = 11, // status unreadable or busy after the erase
    kUpdateProgramFailed = 12,    // a page could not be written or stayed busy
};

// The header of a firmware image of this controller family.
namespace firmware_image {
constexpr size_t kHeaderSize = 96;
constexpr size_t kIdentifierBytes[] = {0, 1, 3};
constexpr uint8_t kIdentifier[] = {0x43, 0x56, 0x46};  // at those bytes
constexpr size_t kVariant = 2;
constexpr size_t kFixedBytes[] = {5, 6, 7, 11};
constexpr uint8_t kFixedValues[] = {0x5A, 0xA5, 0x02, 0x10};  // at those bytes
constexpr size_t kReservedAt = 14;                    // uint16, must be 0
constexpr size_t kSignatureAt = 92;                   // uint32, the frames' signature word

// The variant byte of an image for a controller whose status block starts with `firstStatusByte`.
constexpr uint8_t VariantFor(uint8_t firstStatusByte) { return static_cast<uint8_t>(16 * firstStatusByte + 0x50); }
}  // namespace firmware_image

// Writes `image` (`length` bytes) into the flash of controller 0-3. The
// reserved argument is ignored. 0 on success, else one of the codes above;
// after a failure from code 10 on, the flash may be erased or partly written.
int32_t UpdateFirmware(int controller, int reserved, int32_t length, const uint8_t* image);

// The progress of the running or last update in percent (0 before any). It
// can be read from any thread at any time, also while an update runs.
uint32_t GetUpdateProgress();

// The SPI operations at a controller's command sector.
bool SpiRead(OpenDrive* drive, uint32_t sector, uint32_t address, uint16_t length, uint8_t* out);  // length <= 464
bool SpiReadStatus(OpenDrive* drive, uint32_t sector, uint8_t* status);
bool SpiPageProgram(OpenDrive* drive, uint32_t sector, uint32_t address, const uint8_t* data,
                    uint16_t length);  // length <= 256
bool SpiChipErase(OpenDrive* drive, uint32_t sector);

}  // namespace corvan
