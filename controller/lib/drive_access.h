// The one way the controller library reaches a physical drive.
//
// A backend (the emulated drive set, real drives on Linux or on Windows)
// opens drive N (0-15) for shared reading and writing, moves whole sectors at
// a byte offset, answers ATA IDENTIFY through the SMART pass-through, and
// closes the drive when the handle is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace corvan {

#pragma pack(push, 1)
// The IDE registers of a SMART pass-through request.
struct IDE_REGISTERS {
    uint8_t features;
    uint8_t sectorCount;
    uint8_t sectorNumber;
    uint8_t cylinderLow;
    uint8_t cylinderHigh;
    uint8_t driveHead;
    uint8_t command;
    uint8_t reserved;
};
static_assert(sizeof(IDE_REGISTERS) == 8);

// The 32-byte input block of a SMART_RCV_DRIVE_DATA request.
struct SMART_IN_PARAMS {
    uint32_t bufferSize;
    IDE_REGISTERS registers;
    uint8_t driveNumber;
    uint8_t reserved[3];
    uint32_t reservedWords[4];
};
static_assert(sizeof(SMART_IN_PARAMS) == 32);
#pragma pack(pop)

constexpr uint32_t kSmartRcvDriveData = 0x7C088;   // the request code
constexpr uint8_t kAtaIdentifyDevice = 0xEC;
constexpr size_t kSmartOutHeaderSize = 16;
constexpr size_t kIdentifyDataSize = 512;
constexpr size_t kSmartOutSize = kSmartOutHeaderSize + kIdentifyDataSize;  // 528
constexpr size_t kDiskSignatureOffset = 440;  // in LBA 0, four bytes

// An open physical drive; closed when destroyed.
class OpenDrive {
public:
    virtual ~OpenDrive() = default;

    // Positioned transfers; true only when every byte moved.
    virtual bool readAt(int64_t offset, void* buffer, size_t length) = 0;
    virtual bool writeAt(int64_t offset, const void* buffer, size_t length) = 0;

    // One SMART_RCV_DRIVE_DATA request: on success `out` holds the 16-byte
    // header followed by `outSize - 16` bytes of data.
    virtual bool smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) = 0;

    // The device path the drive was opened by; empty when not known.
    const std::string& devicePath() const { return devicePath_; }
    void setDevicePath(std::string path) { devicePath_ = std::move(path); }

private:
    std::string devicePath_;
};

class DriveBackend {
public:
    virtual ~DriveBackend() = default;

    // Drive 0-15 opened for shared reading and writing; null when there is
    // no such drive or it cannot be opened so.
    virtual std::unique_ptr<OpenDrive> open(int number) = 0;

    // Opens the drive whose device path is `path`; null when none opens.
    virtual std::unique_ptr<OpenDrive> openPath(const std::string& path) = 0;

    // The device path of drive N as it goes into the records.
    virtual std::string devicePath(int number) const = 0;

    // Bytes 440-443 of LBA 0 of the disk that holds the running system;
    // false when that disk is not known or can't be read.
    virtual bool systemDiskSignature(uint8_t out[4]) {
        (void)out;
        return false;
    }

    // LBA 1 of that disk (where a GPT disk keeps its header); false when
    // the disk is not known or can't be read.
    virtual bool systemDiskLba1(uint8_t out[512]) {
        (void)out;
        return false;
    }
};

// The backend the library uses. The program installs one before the first
// library call; the backend must outlive every call.
void SetDriveBackend(DriveBackend* backend);
DriveBackend* CurrentDriveBackend();

// Convenience over the current backend; null without a backend. The drive
// returned knows its device path.
std::unique_ptr<OpenDrive> OpenPhysicalDrive(int number);
std::unique_ptr<OpenDrive> OpenDevicePath(const char* path);

}  // namespace corvan
