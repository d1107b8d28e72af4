// The paths, keys and command lines of one run, and the refusal of settings
// values that would lead the engine outside its own folders and keys.
#include "InstallLayout.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks what PlanInstallLayout makes of a settings record: program paths, registry keys and
// quoted command lines, or a refusal that leaves the layout empty. Each of these tests starts from
// DefaultSettings, and the table test then overwrites one field of it with a bad value. The global
// g_bWow64 selects the registry base and has to be set before planning. The last test asks
// IsPlainName directly about names it must accept.
SetupSettings DefaultSettings()
{
    SetupSettings settings = {};
    std::wcscpy(settings.InstallDir, L"C:\\Program Files\\CORVAN");
    std::wcscpy(settings.AppFolderName, L"CORVAN");
    std::wcscpy(settings.AppFileName, L"CORVANRaidSetup.exe");
    std::wcscpy(settings.AppName, L"Ferrant Manager");
    return settings;
}

class InstallLayoutTest : public ::testing::Test {
protected:
    // The flag is global and outlives a test, so the Wow64 case would otherwise change the keys
    // that later tests expect.
    void TearDown() override { g_bWow64 = FALSE; }
};

TEST_F(InstallLayoutTest, FormsPathsKeysAndQuotedCommands)
{
    InstallLayout layout;
    ASSERT_TRUE(PlanInstallLayout(DefaultSettings(), &layout));
    EXPECT_STREQ(layout.uninstallDir, L"C:\\Program Files\\CORVAN\\Uninstall");
    EXPECT_STREQ(layout.manager, L"C:\\Program Files\\CORVAN\\CORVANRaidSetup.exe");
    EXPECT_STREQ(layout.uninstaller, L"C:\\Program Files\\CORVAN\\Uninstall\\setup.exe");
    EXPECT_STREQ(layout.serviceInstaller, L"C:\\Program Files\\CORVAN\\TolmerSetup.exe");
    EXPECT_STREQ(layout.uninstallKey, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CORVAN");
    EXPECT_STREQ(layout.runKey, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    // The quotes close before the argument: the path has a space in "Program Files", and unquoted
    // it could be split there.
    EXPECT_STREQ(layout.uninstallCommand, L"\"C:\\Program Files\\CORVAN\\Uninstall\\setup.exe\" delpkg");
    EXPECT_STREQ(layout.startupCommand, L"\"C:\\Program Files\\CORVAN\\CORVANRaidSetup.exe\" min");
    EXPECT_STREQ(layout.launchCommand, L"\"C:\\Program Files\\CORVAN\\CORVANRaidSetup.exe\"");
}

TEST_F(InstallLayoutTest, Wow64UsesTheWow6432NodeBase)
{
    g_bWow64 = TRUE;
    InstallLayout layout;
    ASSERT_TRUE(PlanInstallLayout(DefaultSettings(), &layout));
    EXPECT_STREQ(layout.uninstallKey,
                 L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CORVAN");
    EXPECT_STREQ(layout.runKey, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
}

// The order must match the fields array in PlansNothing, which is indexed by these values:
// FolderName is 0, InstallDir is 3.
enum class Field { FolderName, FileName, AppName, InstallDir };

struct RefusedCase {
    const char* name;
    Field field;
    std::wstring value;
};

// Each row spoils one field. A quote inside a file name would close the quoted command early, and
// Windows drops trailing dots and spaces, so ". ." is no real folder name. The 240 characters of
// FileNameTooLong follow the 24 of "C:\Program Files\CORVAN\", which makes 264, more than MAX_PATH
// (260).
const RefusedCase kRefusedCases[] = {
    {"EmptyFolderName", Field::FolderName, L""},
    {"FolderNameWithBackslash", Field::FolderName, L"..\\..\\Windows"},
    {"FolderNameWithSlash", Field::FolderName, L"a/b"},
    {"FolderNameDotDot", Field::FolderName, L".."},
    {"FolderNameOnlyDots", Field::FolderName, L". ."},
    {"FolderNameDrive", Field::FolderName, L"D:"},
    {"FileNameQuoted", Field::FileName, L"a\" b.exe"},
    {"FileNameWithPath", Field::FileName, L"..\\evil.exe"},
    {"FileNameTooLong", Field::FileName, std::wstring(240, L'f')},
    {"EmptyAppName", Field::AppName, L""},
    {"AppNameWithBackslash", Field::AppName, L"..\\Startup\\x"},
    {"EmptyInstallDir", Field::InstallDir, L""},
};

void PrintTo(const RefusedCase& test, std::ostream* out)
{
    *out << test.name;
}

class RefusedSettingsTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSettingsTest, PlansNothing)
{
    const RefusedCase& test = GetParam();
    SetupSettings settings = DefaultSettings();
    wchar_t* fields[] = {settings.AppFolderName, settings.AppFileName, settings.AppName, settings.InstallDir};
    // The copy has no length check, so a value in the table must fit the field it goes into.
    std::wcscpy(fields[static_cast<int>(test.field)], test.value.c_str());
    InstallLayout layout;
    EXPECT_FALSE(PlanInstallLayout(settings, &layout));
    // The false result is not enough: no path or key built from a refused value may remain in the
    // layout.
    EXPECT_STREQ(layout.installDir, L"");
    EXPECT_STREQ(layout.manager, L"");
    EXPECT_STREQ(layout.uninstallKey, L"");
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSettingsTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsPlainNameTest, AcceptsOrdinaryNames)
{
    // Dots are refused only when they make up the whole name: "a..b" and ".hidden" pass, while the
    // table above refuses "..".
    for (const wchar_t* name : {L"CORVAN", L"Ferrant Manager", L"CORVANRaidSetup.exe", L"a..b", L".hidden"})
        EXPECT_TRUE(IsPlainName(name)) << Narrow(name);
}

} // namespace
