// Reading "setup.ini" into the settings record, the install folder rule and
// the platform checks.
#include "SetupSettings.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes a setup.ini into a scratch folder for each table row, reads it with ReadSetupIni and
// compares the resulting record with an ExpectedSettings. The globals g_bGermanFolders and
// g_bWow64 choose the programs folder, so they are set before the read and cleared after the test.
// The remaining tests give the version check and DirectoryOfPath fixed inputs, and compare IsWow64
// with the pointer size of the test program.
struct ExpectedSettings {
    std::wstring installDir;
    std::wstring appFolderName;
    std::wstring appFileName;
    std::wstring appName;
    std::wstring companyName;
    std::wstring version;
    int launch;
};

// What a run without any settings file must give. The table below copies from it, so it has to be
// defined first: objects in one source file are initialized in the order of their definitions.
const ExpectedSettings kDefaults = {L"C:\\Program Files\\CORVAN", L"CORVAN", L"CORVANRaidSetup.exe",
                                    L"Ostrel CORVAN RAID Manager", L"Ostrel Technology Corp.", L"1.00.00", 0};

// Works on its own copy, so kDefaults stays unchanged for the other rows.
ExpectedSettings WithInstallDir(ExpectedSettings settings, const std::wstring& installDir)
{
    settings.installDir = installDir;
    return settings;
}

// Longer than the 259 characters that arrive in a field, so that both the cut and the missing
// install folder can be seen.
const std::string kLongValue(300, 'x');

struct ReadCase {
    const char* name;
    // Points into the strings below or at a literal and owns nothing, so those strings must
    // outlive the table.
    const char* ini; // null: no settings file at all
    BOOL branded;
    BOOL german;
    BOOL wow64;
    ExpectedSettings expected;
};

// The branded section has only AppName. A branded read must therefore give the default folder and
// a launch value of 0, not "Plain" and 1 from the other section, while [Startup] serves both kinds
// of read.
const std::string kBothSections = "[Customized_Setting]\r\n"
                                  "APPFolderName=Plain\r\nAPPFileName=plain.exe\r\nAppName=Plain Name\r\n"
                                  "LaunchAPInSilentMode=1\r\n"
                                  "[ORBANIC_Customized_Setting]\r\n"
                                  "AppName=Branded Name\r\n"
                                  "[Startup]\r\nCompanyName=Maker\r\nVersion=2.01\r\n";

// A key that is present but empty differs from a missing one: AppName becomes empty, while the
// absent APPFileName still gets its default.
const std::string kEmptyKeys = "[Customized_Setting]\r\nAPPFolderName=\r\nAppName=\r\n";

const std::string kLongAppName = "[Customized_Setting]\r\nAppName=" + kLongValue + "\r\n";
const std::string kLongFolder = "[Customized_Setting]\r\nAPPFolderName=" + kLongValue + "\r\n";

// An empty folder name also empties the install folder, instead of leaving the bare programs
// folder. Launch values are reduced to 0 or 1, so 2 is stored as 1. In the last row the folder
// name is cut to 259 characters; behind the 17 of "C:\Program Files\" that makes 276, more than
// MAX_PATH (260).
const ReadCase kReadCases[] = {
    {"NoFileGivesDefaults", nullptr, FALSE, FALSE, FALSE, kDefaults},
    {"Wow64UsesX86Folder", nullptr, FALSE, FALSE, TRUE,
     WithInstallDir(kDefaults, L"C:\\Program Files (x86)\\CORVAN")},
    {"GermanUsesProgramme", nullptr, FALSE, TRUE, FALSE, WithInstallDir(kDefaults, L"C:\\Programme\\CORVAN")},
    {"GermanWow64", nullptr, FALSE, TRUE, TRUE, WithInstallDir(kDefaults, L"C:\\Programme (x86)\\CORVAN")},
    {"PlainReadsPlainSection", kBothSections.c_str(), FALSE, FALSE, FALSE,
     {L"C:\\Program Files\\Plain", L"Plain", L"plain.exe", L"Plain Name", L"Maker", L"2.01", 1}},
    {"BrandedReadsOnlyBrandedSection", kBothSections.c_str(), TRUE, FALSE, FALSE,
     {L"C:\\Program Files\\CORVAN", L"CORVAN", L"CORVANRaidSetup.exe", L"Branded Name", L"Maker", L"2.01", 0}},
    {"EmptyKeysGiveEmptyFields", kEmptyKeys.c_str(), FALSE, FALSE, FALSE,
     {L"", L"", L"CORVANRaidSetup.exe", L"", L"Ostrel Technology Corp.", L"1.00.00", 0}},
    {"LaunchTwoGivesOne", "[Customized_Setting]\r\nLaunchAPInSilentMode=2\r\n", FALSE, FALSE, FALSE,
     {kDefaults.installDir, L"CORVAN", L"CORVANRaidSetup.exe", L"Ostrel CORVAN RAID Manager",
      L"Ostrel Technology Corp.", L"1.00.00", 1}},
    {"LongValueArrivesCut", kLongAppName.c_str(), FALSE, FALSE, FALSE,
     {kDefaults.installDir, L"CORVAN", L"CORVANRaidSetup.exe", std::wstring(259, L'x'), L"Ostrel Technology Corp.",
      L"1.00.00", 0}},
    // The install folder would not fit: it stays empty instead of being cut.
    {"LongFolderLeavesNoInstallDir", kLongFolder.c_str(), FALSE, FALSE, FALSE,
     {L"", std::wstring(259, L'x'), L"CORVANRaidSetup.exe", L"Ostrel CORVAN RAID Manager",
      L"Ostrel Technology Corp.", L"1.00.00", 0}},
};

// Lets a failure report show the case name instead of the raw bytes of the struct.
void PrintTo(const ReadCase& test, std::ostream* out)
{
    *out << test.name;
}

class ReadSetupIniTest : public ::testing::TestWithParam<ReadCase> {
protected:
    void TearDown() override
    {
        g_bGermanFolders = FALSE;
        g_bWow64 = FALSE;
    }
};

TEST_P(ReadSetupIniTest, FillsRecord)
{
    const ReadCase& test = GetParam();
    // Each case has its own folder: the cases run in parallel processes.
    std::wstring folder = MakeScratchFolder(L"ini-" + Widen(test.name));
    // A null text leaves the folder without a file, which is not the same case as an empty file.
    if (test.ini)
        WriteTextFile(folder + L"setup.ini", test.ini);
    g_bGermanFolders = test.german;
    g_bWow64 = test.wow64;

    SetupSettings settings;
    // The pattern stands for old memory: a field that ReadSetupIni did not write would show up as
    // garbage instead of passing as empty or 0.
    std::memset(&settings, 0x55, sizeof settings);
    ReadSetupIni(folder.c_str(), &settings, test.branded);

    EXPECT_EQ(settings.InstallDir, test.expected.installDir);
    EXPECT_EQ(settings.AppFolderName, test.expected.appFolderName);
    EXPECT_EQ(settings.AppFileName, test.expected.appFileName);
    EXPECT_EQ(settings.AppName, test.expected.appName);
    EXPECT_EQ(settings.CompanyName, test.expected.companyName);
    EXPECT_EQ(settings.Version, test.expected.version);
    EXPECT_EQ(settings.LaunchAppInSilentMode, test.expected.launch);
    // Reached after mismatches too, since EXPECT_EQ does not end the test.
    DeleteTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadSetupIniTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
    DWORD platform;
    DWORD major;
    DWORD minor;
    BOOL nt6;
};

TEST(IsWindowsNT6Test, OnlyMajorSixOfTheNtPlatform)
{
    // Both platform and major version count: 10.0 on NT fails by its major version, and the last
    // row has major 6 but another platform. The minor version makes no difference from 6.0 to 6.2.
    const VersionCase cases[] = {
        {VER_PLATFORM_WIN32_NT, 6, 0, TRUE},      {VER_PLATFORM_WIN32_NT, 6, 1, TRUE},
        {VER_PLATFORM_WIN32_NT, 6, 2, TRUE},      {VER_PLATFORM_WIN32_NT, 5, 1, FALSE},
        {VER_PLATFORM_WIN32_NT, 10, 0, FALSE},    {VER_PLATFORM_WIN32_WINDOWS, 6, 0, FALSE},
    };
    for (const VersionCase& test : cases) {
        // The record is filled by hand, so the result does not depend on the system that runs the
        // test.
        OSVERSIONINFOW version = {};
        version.dwOSVersionInfoSize = sizeof version;
        version.dwPlatformId = test.platform;
        version.dwMajorVersion = test.major;
        version.dwMinorVersion = test.minor;
        EXPECT_EQ(IsWindowsNT6Version(version), test.nt6)
            << "platform " << test.platform << " version " << test.major << "." << test.minor;
    }
}

TEST(IsWow64Test, TrueExactlyForA32BitProgramOnThe64BitPrefix)
{
    // The pointer size tells how the test itself was built. The expectation holds only on a 64-bit
    // system; on a 32-bit one a 32-bit program does not run under WOW64.
    EXPECT_EQ(IsWow64(), sizeof(void*) == 4 ? TRUE : FALSE);
}

TEST(DirectoryOfPathTest, KeepsUpToLastBackslash)
{
    // The backslash stays, so a file name can be appended directly. A path that already ends in
    // one comes back unchanged, and one without any gives an empty string.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\WINDOWS", L"C:\\"},
        {L"D:\\Setup\\setup.exe", L"D:\\Setup\\"},
        {L"D:\\Setup\\", L"D:\\Setup\\"},
        {L"setup.exe", L""},
        {L"", L""},
    };
    for (const auto& [path, expected] : cases) {
        wchar_t out[MAX_PATH];
        // Leaves no terminator in the buffer, so the rows that expect an empty string pass only if
        // the function writes one.
        std::memset(out, 0x55, sizeof out);
        DirectoryOfPath(path, out);
        EXPECT_EQ(std::wstring(out), expected) << Narrow(path);
    }
}

} // namespace
