// The disk that holds the Windows directory: its MBR signature, as the mount
// manager recorded it in the registry, and its LBA 1, read from the disk
// under the Windows directory's volume.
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
// `root`; false when the key or the value cannot be read, the value is
// shorter than four bytes, or it names a GPT partition ("DMIO:ID:" and the
// partition's GUID), which carries no disk signature.
bool ReadMountedDiskSignature(HKEY root, const wchar_t* key, const std::wstring& windowsDirectory, uint8_t out[4]);

// The same for this machine: the Windows directory and the key above (the
// library's GetSystemDiskSignature asks the drive backend for it).
bool ReadSystemDiskSignature(uint8_t out[4]);

// "\\.\C:", the volume of `windowsDirectory`; empty when the directory is
// shorter than two characters.
std::wstring VolumeDevicePath(const std::wstring& windowsDirectory);

// 512-byte sector `lba` of the disk or image file at `path`, opened for
// reading only.
bool ReadDiskSector(const std::wstring& path, uint64_t lba, uint8_t out[512]);

// LBA 1 of the disk that holds the Windows directory's volume (the first
// disk of a volume that spans several).
bool ReadSystemDiskLba1(uint8_t out[512]);

}  // namespace corvan
