// Real drives on Windows: "\\.\PhysicalDrive0" to "\\.\PhysicalDrive15" (or
// the files that CORVAN_DRIVES names) as physical drives 0-15.
//
// Each drive is opened for reading and writing, sharing both, and moves
// whole 512-byte sectors at the position that the transfer names. Writes go
// through to the medium. IDENTIFY is the SMART pass-through request
// SMART_RCV_DRIVE_DATA, whose answer is a 16-byte header and the 512 bytes
// of IDENTIFY data; an image file has nothing to answer it with.
#include "drives_windows.h"

#include <algorithm>
#include <cstring>

#include "corvan_records.h"
#include "corvan_wire.h"
#include "drive_list.h"
#include "system_disk_windows.h"
#include "system_drives.h"
#include "windows_text.h"

namespace corvan {

namespace windows_drives {

namespace {

constexpr size_t kSectorSize = wire::kSectorSize;
constexpr const char* kDevicePrefix = "\\\\.\\";
// The header of the answer (SENDCMDOUTPARAMS): the buffer size, then the
// driver's and the drive's error bytes of DRIVERSTATUS.
constexpr size_t kDriverErrorAt = 4;
constexpr size_t kDriveErrorAt = 5;

bool IsDevicePath(const std::string& path) { return path.rfind(kDevicePrefix, 0) == 0; }

class WindowsDrive final : public OpenDrive {
public:
    WindowsDrive(HANDLE handle, bool device) : handle_(handle), device_(device) {}
    ~WindowsDrive() override { ::CloseHandle(handle_); }
    WindowsDrive(const WindowsDrive&) = delete;
    WindowsDrive& operator=(const WindowsDrive&) = delete;

    bool readAt(int64_t offset, void* buffer, size_t length) override;
    bool writeAt(int64_t offset, const void* buffer, size_t length) override;
    bool smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) override;

private:
    bool acceptsTransfer(int64_t offset, size_t length) const;
    bool moveAll(int64_t offset, uint8_t* buffer, size_t length, bool write);

    HANDLE handle_;
    bool device_;
};

// Whole sectors only; an image file must not grow as a disk never would.
bool WindowsDrive::acceptsTransfer(int64_t offset, size_t length) const {
    if (offset < 0 || length == 0 || offset % kSectorSize != 0 || length % kSectorSize != 0) return false;
    if (device_) return true;
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handle_, &size) && offset + static_cast<int64_t>(length) <= size.QuadPart;
}

// Positioned transfers: the position travels with each request, so that no
// shared file pointer is involved.
bool WindowsDrive::moveAll(int64_t offset, uint8_t* buffer, size_t length, bool write) {
    size_t done = 0;
    while (done < length) {
        const uint64_t at = static_cast<uint64_t>(offset) + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD chunk = static_cast<DWORD>(length - done);
        DWORD moved = 0;
        const BOOL ok = write ? ::WriteFile(handle_, buffer + done, chunk, &moved, &position)
                              : ::ReadFile(handle_, buffer + done, chunk, &moved, &position);
        if (!ok) return false;
        if (moved == 0) {  // past the end
            ::SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        done += moved;
    }
    return true;
}

bool WindowsDrive::readAt(int64_t offset, void* buffer, size_t length) {
    if (!buffer || !acceptsTransfer(offset, length)) return false;
    return moveAll(offset, static_cast<uint8_t*>(buffer), length, false);
}

bool WindowsDrive::writeAt(int64_t offset, const void* buffer, size_t length) {
    if (!buffer || !acceptsTransfer(offset, length)) return false;
    // WriteFile takes a const buffer; moveAll shares the path with reading.
    return moveAll(offset, static_cast<uint8_t*>(const_cast<void*>(buffer)), length, true);
}

bool WindowsDrive::smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) {
    if (!out || outSize < kSmartOutHeaderSize) return false;
    DWORD returned = 0;
    return ::DeviceIoControl(handle_, kSmartRcvDriveData, const_cast<SMART_IN_PARAMS*>(&in), sizeof in, out,
                             static_cast<DWORD>(outSize), &returned, nullptr) != 0 &&
           IsIdentifyAnswer(out, outSize, returned);
}

}  // namespace

bool IsIdentifyAnswer(const uint8_t* out, size_t outSize, DWORD returned) {
    if (outSize < kSmartOutHeaderSize || returned < outSize) return false;
    if (out[kDriverErrorAt] != 0 || out[kDriveErrorAt] != 0) return false;
    return std::any_of(out + kSmartOutHeaderSize, out + outSize, [](uint8_t b) { return b != 0; });
}

std::string PhysicalDrivePath(int number) { return kDevicePrefix + std::string("PhysicalDrive") + std::to_string(number); }

std::vector<std::string> MachineDrivePaths() {
    std::vector<std::string> paths;
    for (int number = 0; number < kMaxDrives; ++number) paths.push_back(PhysicalDrivePath(number));
    return paths;
}

std::unique_ptr<OpenDrive> OpenDriveFile(const std::string& path, DWORD* error) {
    const HANDLE handle = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) *error = ::GetLastError();
        return nullptr;
    }
    auto drive = std::make_unique<WindowsDrive>(handle, IsDevicePath(path));
    drive->setDevicePath(path);
    if (error) *error = ERROR_SUCCESS;
    return drive;
}

}  // namespace windows_drives

namespace {

class WindowsDriveBackend final : public PathListBackend {
public:
    std::unique_ptr<OpenDrive> openPath(const std::string& path) override {
        return windows_drives::OpenDriveFile(path);
    }
    std::vector<std::string> machineDrivePaths() const override { return windows_drives::MachineDrivePaths(); }
    bool systemDiskSignature(uint8_t out[4]) override { return ReadSystemDiskSignature(out); }
    bool systemDiskLba1(uint8_t out[512]) override { return ReadSystemDiskLba1(out); }
};

}  // namespace

std::unique_ptr<DriveBackend> MakeSystemDriveBackend() { return std::make_unique<WindowsDriveBackend>(); }

}  // namespace corvan
