// The signature of the disk that holds the Windows directory, as the mount
// manager recorded it in the registry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace corvan {

// The registry key, below HKEY_LOCAL_MACHINE, where the mount manager keeps
// what each drive letter is.
constexpr const wchar_t* kMountedDevicesKey = L"SYSTEM\\MountedDevices";

// The value of that key for the drive of `windowsDirectory`:
// "\DosDevices\" followed by its first two characters ("C:"). Empty when
// the directory is shorter than that.
std::wstring MountedDeviceValueName(const std::wstring& windowsDirectory);

// The first four bytes of the value for `windowsDirectory` in `key` below
// `root`; false when the key or the value cannot be read or the value is
// shorter than four bytes.
bool ReadMountedDiskSignature(HKEY root, const wchar_t* key, const std::wstring& windowsDirectory, uint8_t out[4]);

// The same for this machine: the Windows directory and the key above (the
// library's GetSystemDiskSignature asks the drive backend for it).
bool ReadSystemDiskSignature(uint8_t out[4]);

}  // namespace corvan
