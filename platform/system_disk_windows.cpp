#include "system_disk_windows.h"

#include <cstring>

namespace corvan {

namespace {

constexpr size_t kPathCharacters = 260;
constexpr REGSAM kReadAccess = 0x20019;  // KEY_READ
constexpr DWORD kValueBufferBytes = 256;
constexpr DWORD kSignatureBytes = 4;

}  // namespace

std::wstring MountedDeviceValueName(const std::wstring& windowsDirectory) {
    if (windowsDirectory.size() < 2) return {};
    return L"\\DosDevices\\" + windowsDirectory.substr(0, 2);
}

bool ReadMountedDiskSignature(HKEY root, const wchar_t* key, const std::wstring& windowsDirectory, uint8_t out[4]) {
    const std::wstring valueName = MountedDeviceValueName(windowsDirectory);
    if (valueName.empty()) return false;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key, 0, kReadAccess, &opened) != ERROR_SUCCESS) return false;
    BYTE data[kValueBufferBytes] = {};
    DWORD size = sizeof data;
    const LONG result = ::RegQueryValueExW(opened, valueName.c_str(), nullptr, nullptr, data, &size);
    ::RegCloseKey(opened);
    // Four bytes that the value does not have would be no signature at all.
    if (result != ERROR_SUCCESS || size < kSignatureBytes) return false;
    std::memcpy(out, data, kSignatureBytes);
    return true;
}

bool ReadSystemDiskSignature(uint8_t out[4]) {
    wchar_t directory[kPathCharacters] = {};
    const UINT length = ::GetWindowsDirectoryW(directory, kPathCharacters);
    if (length == 0 || length >= kPathCharacters) return false;
    return ReadMountedDiskSignature(HKEY_LOCAL_MACHINE, kMountedDevicesKey, directory, out);
}

}  // namespace corvan
