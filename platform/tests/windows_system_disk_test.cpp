// The system disk's signature from the mount manager's registry key, read
// from a layout of that key made by the test under HKEY_CURRENT_USER, and a
// sector of a disk read by its position.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "system_disk_windows.h"
#include "temp_dir.h"

namespace corvan {
namespace {

// A root of each test process's own: ctest runs the cases side by side.
const std::wstring kTestRoot = L"Software\\CorvanPlatformTest-" + std::to_wstring(::GetCurrentProcessId());
const std::wstring kTestKey = kTestRoot + L"\\SYSTEM\\MountedDevices";

// What the mount manager records for an MBR disk: its signature, then the
// partition's byte offset.
const std::vector<uint8_t> kDiskOnD = {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0};
const std::vector<uint8_t> kDiskOnC = {0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x7E, 0x00, 0x00, 0, 0, 0, 0};
// And for a GPT partition: "DMIO:ID:", then the partition's GUID.
const std::vector<uint8_t> kGptPartition = {'D',  'M',  'I',  'O',  ':',  'I',  'D',  ':',  0x3A, 0x9C, 0x51, 0x0E,
                                            0x7B, 0x22, 0x4D, 0x41, 0x9F, 0x10, 0x5E, 0x6C, 0x02, 0xB8, 0x44, 0x11};

class MountedDevices : public ::testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot.c_str());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        setValue(L"\\DosDevices\\C:", kDiskOnC);
        setValue(L"\\DosDevices\\D:", kDiskOnD);
    }
    void TearDown() override {
        ::RegCloseKey(key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot.c_str());
    }
    void setValue(const wchar_t* name, const std::vector<uint8_t>& data) {
        ASSERT_EQ(::RegSetValueExW(key, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    // The signature read for `windowsDirectory`, or nothing.
    std::vector<uint8_t> read(const std::wstring& windowsDirectory, const std::wstring& keyName) {
        std::array<uint8_t, 4> out{};
        if (!ReadMountedDiskSignature(HKEY_CURRENT_USER, keyName.c_str(), windowsDirectory, out.data())) return {};
        return {out.begin(), out.end()};
    }

    HKEY key = nullptr;
};

TEST_F(MountedDevices, TheValueOfTheWindowsDirectorysDriveGivesItsFirstFourBytes) {
    EXPECT_EQ(read(L"D:\\Windows", kTestKey), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(read(L"C:\\WINDOWS", kTestKey), (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST(MountedDeviceValue, IsDosDevicesWithTheDriveLetterAndColon) {
    EXPECT_EQ(MountedDeviceValueName(L"D:\\Windows"), L"\\DosDevices\\D:");
    EXPECT_EQ(MountedDeviceValueName(L"D"), L"");
}

struct FailureCase {
    const char* name;
    const wchar_t* windowsDirectory;
    const wchar_t* key;  // below the test's root; null: the test's layout
    std::vector<uint8_t> valueOnE;  // written as "\DosDevices\E:" when not empty
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Unreadable : public MountedDevices, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Unreadable, GivesNoSignature) {
    const FailureCase& c = GetParam();
    if (!c.valueOnE.empty()) setValue(L"\\DosDevices\\E:", c.valueOnE);
    EXPECT_EQ(read(c.windowsDirectory, c.key ? kTestRoot + L"\\" + c.key : kTestKey), std::vector<uint8_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unreadable,
    ::testing::Values(FailureCase{"NoValueForTheDrive", L"F:\\Windows", nullptr, {}},
                      FailureCase{"NoKey", L"D:\\Windows", L"Missing", {}},
                      FailureCase{"ValueShorterThanASignature", L"E:\\Windows", nullptr, {0x01, 0x02}},
                      FailureCase{"ValueLargerThanTheBuffer", L"E:\\Windows", nullptr, std::vector<uint8_t>(300, 7)},
                      FailureCase{"GptPartitionHasNoSignature", L"E:\\Windows", nullptr, kGptPartition},
                      FailureCase{"NoWindowsDirectory", L"", nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskSector, IsReadAtItsPositionAndOnlyWhole) {
    test::TempDir dir;
    const std::filesystem::path image = dir.path() / "disk.img";
    std::vector<char> bytes(3 * 512 + 100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i / 512 + 1);
    std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::array<uint8_t, 512> sector{};
    std::array<uint8_t, 512> lba1;
    lba1.fill(2);
    ASSERT_TRUE(ReadDiskSector(image.wstring(), 1, sector.data()));
    EXPECT_EQ(sector, lba1);
    EXPECT_FALSE(ReadDiskSector(image.wstring(), 3, sector.data()));  // a part of a sector
    EXPECT_FALSE(ReadDiskSector((dir.path() / "missing.img").wstring(), 1, sector.data()));
}

}  // namespace
}  // namespace corvan
