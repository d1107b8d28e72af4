/*
 * Identifies the disk under the Windows directory in two independent ways. The signature comes
 * from the registry: the drive letter becomes a value name, and the value's first four bytes are
 * the answer unless it describes a GPT partition. LBA 1 comes from the disk itself: the volume is
 * asked for its disk number, and that physical drive is opened and read. Nothing is cached, and a
 * failure at any step comes back as false.
 */
#include "system_disk_windows.h"

#include <winioctl.h>

#include <cstring>

#include "drives_windows.h"
#include "windows_text.h"

namespace corvan {

namespace {

constexpr size_t kPathCharacters = 260;
constexpr REGSAM kReadAccess = 0x20019;  // KEY_READ
// A value longer than this makes the query fail, so it is reported as unreadable and never cut
// short.
constexpr DWORD kValueBufferBytes = 256;
constexpr DWORD kSignatureBytes = 4;
constexpr DWORD kSectorBytes = 512;
constexpr char kGptPartitionPrefix[] = "DMIO:ID:";

// Empty when it can't be read.
std::wstring WindowsDirectory() {
    wchar_t directory[kPathCharacters] = {};
    const UINT length = ::GetWindowsDirectoryW(directory, kPathCharacters);
    // When the buffer is too small the call returns the size it needs, so a length at or above the
    // capacity means that no path was written.
    if (length == 0 || length >= kPathCharacters) return {};
    return directory;
}

bool NamesGptPartition(const BYTE* data, DWORD size) {
    // Eight bytes: the terminating zero of the array is not part of the registry value.
    const DWORD prefixSize = sizeof kGptPartitionPrefix - 1;
    return size >= prefixSize && std::memcmp(data, kGptPartitionPrefix, prefixSize) == 0;
}

// The number of the (first) disk under the volume at `volumePath`.
bool VolumeDiskNumber(const std::wstring& volumePath, DWORD& number) {
    // No access rights are requested, which is enough to query the volume and needs no elevation.
    const HANDLE volume =
        ::CreateFileW(volumePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) return false;
    // VOLUME_DISK_EXTENTS ends in an array of one element; the seven behind it make room for eight
    // extents. A volume with more makes the request fail.
    struct {
        VOLUME_DISK_EXTENTS first;
        DISK_EXTENT more[7];
    } answer{};
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &answer, sizeof answer,
                                      &returned, nullptr);
    ::CloseHandle(volume);
    if (!ok || answer.first.NumberOfDiskExtents == 0) return false;
    number = answer.first.Extents[0].DiskNumber;
    return true;
}

}  // namespace

std::wstring MountedDeviceValueName(const std::wstring& windowsDirectory) {
    if (windowsDirectory.size() < 2) return {};
    // "C:\Windows" gives "\DosDevices\C:".
    return L"\\DosDevices\\" + windowsDirectory.substr(0, 2);
}

bool ReadMountedDiskSignature(HKEY root, const wchar_t* key, const std::wstring& windowsDirectory, uint8_t out[4]) {
    const std::wstring valueName = MountedDeviceValueName(windowsDirectory);
    if (valueName.empty()) return false;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key, 0, kReadAccess, &opened) != ERROR_SUCCESS) return false;
    BYTE data[kValueBufferBytes] = {};
    // Holds the buffer's capacity going in and the value's real length coming out, which the
    // checks below rely on.
    DWORD size = sizeof data;
    const LONG result = ::RegQueryValueExW(opened, valueName.c_str(), nullptr, nullptr, data, &size);
    ::RegCloseKey(opened);
    // Four bytes that the value does not have would be no signature at all.
    if (result != ERROR_SUCCESS || size < kSignatureBytes || NamesGptPartition(data, size)) return false;
    std::memcpy(out, data, kSignatureBytes);
    return true;
}

bool ReadSystemDiskSignature(uint8_t out[4]) {
    const std::wstring directory = WindowsDirectory();
    return !directory.empty() && ReadMountedDiskSignature(HKEY_LOCAL_MACHINE, kMountedDevicesKey, directory, out);
}

std::wstring VolumeDevicePath(const std::wstring& windowsDirectory) {
    if (windowsDirectory.size() < 2) return {};
    // Without a trailing backslash the name means the volume itself; with one it would mean its
    // root folder.
    return L"\\\\.\\" + windowsDirectory.substr(0, 2);
}

bool ReadDiskSector(const std::wstring& path, uint64_t lba, uint8_t out[512]) {
    const HANDLE disk = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (disk == INVALID_HANDLE_VALUE) return false;
    const uint64_t at = lba * kSectorBytes;
    // On a handle opened for synchronous use this structure only carries the position, split into
    // two halves: LBA 8388608 is byte 4294967296, so Offset is 0 and OffsetHigh is 1.
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD moved = 0;
    const BOOL ok = ::ReadFile(disk, out, kSectorBytes, &moved, &position);
    ::CloseHandle(disk);
    // Reading past the end of an image can succeed with fewer bytes, so the count is checked too.
    return ok && moved == kSectorBytes;
}

bool ReadSystemDiskLba1(uint8_t out[512]) {
    const std::wstring volume = VolumeDevicePath(WindowsDirectory());
    DWORD disk = 0;
    if (volume.empty() || !VolumeDiskNumber(volume, disk)) return false;
    return ReadDiskSector(WideFromUtf8(windows_drives::PhysicalDrivePath(static_cast<int>(disk))), 1, out);
}

}  // namespace corvan
