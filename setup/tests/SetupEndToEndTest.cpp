// The setup program run for real under Wine: silent installs, installs over
// an install, uninstalls, the close of a running manager and hostile
// settings, each checked in the registry, the file system and the links.
#include "EndToEndFixture.h"

#include <algorithm>
#include <map>

namespace {

TEST_F(SetupEndToEndTest, SilentInstallOnWindowsNT6RunsTheServiceInstaller)
{
    ReportWindowsNT6(true);
    std::wstring media = BuildMedia();
    ExpectCleanRun(InstallSilently(media));

    ExpectInstalledFiles();
    EXPECT_TRUE(PathExists(InstallPath(L"TolmerSetup.exe")));
    ExpectUninstallEntry();
    ExpectShortcuts();
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), std::nullopt);
    EXPECT_EQ(CompatibilityValue(InstallPath(kManagerFile)), 1u);
    wchar_t setupProgram[MAX_PATH];
    wcscpy(setupProgram, (media + L"setup.exe").c_str());
    CharLowerW(setupProgram);
    EXPECT_EQ(CompatibilityValue(setupProgram), 1u);
    // No earlier service installer: only "-i", after the manager arrived.
    EXPECT_EQ(StandInLines("service", 1), std::vector<std::string>{"service|-i|MZ"});
}

TEST_F(SetupEndToEndTest, SilentInstallBeforeWindowsNT6WritesTheStartupValue)
{
    ReportWindowsNT6(false);
    ExpectCleanRun(InstallSilently(BuildMedia()));

    ExpectInstalledFiles();
    ExpectUninstallEntry();
    ExpectShortcuts();
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), QuotedManager() + L" min");
    EXPECT_FALSE(PathExists(InstallPath(L"TolmerSetup.exe")));
    EXPECT_EQ(CompatibilityValue(InstallPath(kManagerFile)), std::nullopt);

    ExpectCleanRun(Uninstall());
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), std::nullopt);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
    EXPECT_TRUE(StandInLines("service", 0).empty());
}

TEST_F(SetupEndToEndTest, SilentInstallStartsTheManagerWhenAsked)
{
    ReportWindowsNT6(false);
    MediaOptions options;
    options.ini = "[Customized_Setting]\r\nAppName=Ferrant Manager\r\nLaunchAPInSilentMode=1\r\n";
    ExpectCleanRun(InstallSilently(BuildMedia(options)));

    // Started without arguments.
    EXPECT_EQ(StandInLines("manager", 1), std::vector<std::string>{"manager|"});
}

TEST_F(SetupEndToEndTest, InstallOverAnInstallReplacesFilesAndLinks)
{
    ReportWindowsNT6(true);
    std::wstring media = BuildMedia();
    ExpectCleanRun(InstallSilently(media));
    ASSERT_EQ(StandInLines("service", 1).size(), 1u);
    WriteTextFile(InstallPath(kManagerFile), "old manager");
    WriteShellLink(DesktopLink(), L"C:\\windows\\notepad.exe");

    ExpectCleanRun(InstallSilently(media));

    ExpectInstalledFiles();
    ExpectShortcuts();
    // The earlier service installer is stopped before the copy, the new one
    // installed after it.
    std::vector<std::string> expected = {"service|-i|MZ", "service|-k|ol", "service|-u|ol", "service|-i|MZ"};
    EXPECT_EQ(StandInLines("service", 4), expected);
}

TEST_F(SetupEndToEndTest, ServiceInstallerThatCannotStartStopsBeforeTheShortcuts)
{
    ReportWindowsNT6(true);
    MediaOptions options;
    options.serviceInstaller = false;
    SetupRunResult run = InstallSilently(BuildMedia(options));

    EXPECT_EQ(run.exitCode, 1u);
    ASSERT_EQ(run.messageBoxes.size(), 1u);
    EXPECT_EQ(run.messageBoxes[0].title, L"Fail");
    EXPECT_EQ(run.messageBoxes[0].text, L"Fail to install the service!");
    ExpectUninstallEntry();
    EXPECT_FALSE(PathExists(DesktopLink()));
    EXPECT_FALSE(PathExists(startMenuFolder_));
    EXPECT_EQ(CompatibilityValue(InstallPath(kManagerFile)), std::nullopt);
}

struct ManagerMissingCase {
    const char* name;
    bool windowsNT6;
    bool folderBlocked;  // false: the media carry no manager
};

void PrintTo(const ManagerMissingCase& test, std::ostream* out)
{
    *out << test.name;
}

class ManagerMissingTest : public SetupEndToEndTest, public ::testing::WithParamInterface<ManagerMissingCase> {};

// The manager does not arrive: a file holds the install folder's name, so
// the folder cannot be made, or the media lack the manager. Nothing may
// register, run or point at it afterwards, nothing of the run stays, and
// the silent run says nothing but its exit code.
TEST_P(ManagerMissingTest, RegistersAndRunsNothingAndFailsTheRun)
{
    const ManagerMissingCase& test = GetParam();
    ReportWindowsNT6(test.windowsNT6);
    MediaOptions options;
    options.manager = test.folderBlocked;
    std::wstring media = BuildMedia(options);
    if (test.folderBlocked)
        WriteTextFile(installDir_, "not a folder");

    SetupRunResult run = InstallSilently(media);

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(BoxTexts(run.messageBoxes), std::vector<std::wstring>{});
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), std::nullopt);
    EXPECT_FALSE(PathExists(DesktopLink()));
    EXPECT_FALSE(PathExists(startMenuFolder_));
    EXPECT_EQ(CompatibilityValue(InstallPath(kManagerFile)), std::nullopt);
    // Long enough for a service installer that was started to say so.
    EXPECT_TRUE(StandInLines("service", 1, 3000).empty());
    if (test.folderBlocked)
        EXPECT_EQ(ReadTextFile(installDir_), "not a folder");
    else
        EXPECT_FALSE(PathExists(installDir_));
}

const ManagerMissingCase kManagerMissingCases[] = {
    {"BlockedFolderBeforeWindowsNT6", false, true},
    {"BlockedFolderOnWindowsNT6", true, true},
    {"NotOnTheMediaBeforeWindowsNT6", false, false},
    {"NotOnTheMediaOnWindowsNT6", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ManagerMissingTest, ::testing::ValuesIn(kManagerMissingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Media without the manager over an install: what this run did not make
// stays, and the install keeps working.
TEST_F(SetupEndToEndTest, MediaWithoutTheManagerLeaveAnInstallAsItWas)
{
    ReportWindowsNT6(false);
    ExpectCleanRun(InstallSilently(BuildMedia()));
    MediaOptions options;
    options.manager = false;

    SetupRunResult run = InstallSilently(BuildMedia(options));

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.messageBoxes.empty());
    ExpectInstalledFiles();
    ExpectUninstallEntry();
    ExpectShortcuts();
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), QuotedManager() + L" min");
}

struct BrandingCase {
    const char* name;
    bool brandingPicture;
    const wchar_t* appName;
};

void PrintTo(const BrandingCase& test, std::ostream* out)
{
    *out << test.name;
}

class BrandingTest : public SetupEndToEndTest, public ::testing::WithParamInterface<BrandingCase> {};

// Media with the branding picture read the branded section and install both
// pictures; without it, the about picture alone is not installed.
TEST_P(BrandingTest, BrandingPictureSelectsSectionAndPictures)
{
    const BrandingCase& test = GetParam();
    ReportWindowsNT6(false);
    MediaOptions options;
    options.ini = "[Customized_Setting]\r\nAppName=Plain Manager\r\n"
                  "[ORBANIC_Customized_Setting]\r\nAppName=Ferrant Manager\r\n";
    options.brandingPicture = test.brandingPicture;
    options.aboutPicture = true;
    ExpectCleanRun(InstallSilently(BuildMedia(options)));

    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKey(), L"DisplayName"), test.appName);
    EXPECT_EQ(PathExists(InstallPath(L"RaidAPTitle.bmp")), test.brandingPicture);
    EXPECT_EQ(PathExists(InstallPath(L"title_about.bmp")), test.brandingPicture);
}

const BrandingCase kBrandingCases[] = {
    {"Branded", true, kAppName},
    {"Plain", false, kPlainAppName},
};

INSTANTIATE_TEST_SUITE_P(Media, BrandingTest, ::testing::ValuesIn(kBrandingCases),
                         [](const auto& info) { return std::string(info.param.name); });

class UninstallTest : public SetupEndToEndTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UninstallTest, RemovesTheManagerAndKeepsWhatItMustKeep)
{
    bool foreignLink = GetParam();
    ReportWindowsNT6(true);
    ExpectCleanRun(InstallSilently(BuildMedia()));
    for (const wchar_t* name : {L"Ostrel.cfg", L"RaidAPTitle.bmp", L"title_about.bmp", L"OstrelRaidEvent.log"})
        WriteTextFile(InstallPath(name), "kept or not");
    if (foreignLink)
        WriteShellLink(StartMenuLink(L"Other"), L"C:\\windows\\notepad.exe");

    ExpectCleanRun(Uninstall());

    for (const wchar_t* gone : {kManagerFile, L"libwinpthread-1.dll", L"TolmerSetup.exe", L"Ostrel.cfg",
                                L"RaidAPTitle.bmp"})
        EXPECT_FALSE(PathExists(InstallPath(gone))) << Narrow(gone);
    for (const wchar_t* kept : {L"title_about.bmp", L"OstrelRaidEvent.log", L"Uninstall\\setup.exe",
                                L"Uninstall\\setup.ini", L"Uninstall\\setupENU.dll"})
        EXPECT_TRUE(PathExists(InstallPath(kept))) << Narrow(kept);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
    EXPECT_FALSE(PathExists(DesktopLink()));
    EXPECT_FALSE(PathExists(StartMenuLink(kAppName)));
    EXPECT_FALSE(PathExists(StartMenuLink(L"Uninstall")));
    EXPECT_EQ(PathExists(startMenuFolder_), foreignLink);
    // The installed service installer is stopped before its removal.
    std::vector<std::string> expected = {"service|-i|MZ", "service|-k|MZ", "service|-u|MZ"};
    EXPECT_EQ(StandInLines("service", 3), expected);
}

INSTANTIATE_TEST_SUITE_P(StartMenu, UninstallTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithForeignLink" : "OnlyOwnLinks"; });

struct CloseCase {
    const char* name;
    const wchar_t* option;
    const wchar_t* title;
    bool closed;
};

void PrintTo(const CloseCase& test, std::ostream* out)
{
    *out << test.name;
}

class CloseManagerTest : public SetupEndToEndTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseManagerTest, ClosesOnlyTheWindowTitledAppName)
{
    const CloseCase& test = GetParam();
    ReportWindowsNT6(true);
    std::wstring media = BuildMedia();
    HANDLE manager = StartProcess(FromBuildPath(STANDIN_DIR) + L"\\manager_standin.exe",
                                  std::wstring(test.option) + L" " + test.title);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(StandInLines("manager-window", 1).size(), 1u);

    ExpectCleanRun(InstallSilently(media));

    bool ended = WaitForSingleObject(manager, 5000) == WAIT_OBJECT_0;
    EXPECT_EQ(ended, test.closed);
    EXPECT_EQ(StandInLines("manager-closed", test.closed ? 1 : 0).size(), test.closed ? 1u : 0u);
    if (!ended)
        TerminateProcess(manager, 0);
    CloseHandle(manager);
}

// A hung manager does not answer; the setup waits for it only a bounded time.
const CloseCase kCloseCases[] = {
    {"TitledAppName", L"--window", L"Ferrant Manager", true},
    {"OtherTitle", L"--window", L"Another Program", false},
    {"HungWithAppName", L"--hung-window", L"Ferrant Manager", false},
};

INSTANTIATE_TEST_SUITE_P(Titles, CloseManagerTest, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HostileCase {
    const char* name;
    const char* key;
    std::string value;
};

const HostileCase kHostileCases[] = {
    {"FolderNameClimbsOut", "APPFolderName", "..\\..\\windows"},
    {"FolderNameDotDot", "APPFolderName", ".."},
    {"FolderNameIsADrive", "APPFolderName", "C:"},
    {"FolderNameEmpty", "APPFolderName", ""},
    {"FileNameClimbsOut", "APPFileName", "..\\..\\evil.exe"},
    {"FileNameWithQuote", "APPFileName", "evil\" x.exe"},
    {"FileNameTooLong", "APPFileName", std::string(250, 'f') + ".exe"},
    {"AppNameClimbsOut", "AppName", "..\\..\\Startup\\evil"},
    {"AppNameWithSlash", "AppName", "Ferrant/Manager"},
    {"AppNameEmpty", "AppName", ""},
};

void PrintTo(const HostileCase& test, std::ostream* out)
{
    *out << test.name;
}

class HostileSettingsTest : public SetupEndToEndTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // What an install could touch outside its own folder.
    std::map<std::string, std::vector<std::wstring>> Snapshot()
    {
        return {
            {"C:\\", FolderEntries(L"C:\\")},
            {"programs", FolderEntries(programsFolder_)},
            {"desktop", FolderEntries(desktop_)},
            {"start menu", FolderEntries(SpecialFolderPath(CSIDL_COMMON_PROGRAMS))},
            {"windows", FolderEntries(L"C:\\windows")},
            {"uninstall keys", RegistrySubkeys(HKEY_LOCAL_MACHINE, registryBase_ + L"Uninstall")},
            {"run values", RegistryValueNames(HKEY_LOCAL_MACHINE, RunKey())},
            {"compatibility", RegistryValueNames(HKEY_CURRENT_USER, kCompatibilityKey)},
        };
    }
};

TEST_P(HostileSettingsTest, ChangeNothingAndFailTheRun)
{
    const HostileCase& test = GetParam();
    ReportWindowsNT6(false);
    MediaOptions options;
    options.ini = std::string("[Customized_Setting]\r\n") + test.key + "=" + test.value + "\r\n";
    std::wstring media = BuildMedia(options);
    auto before = Snapshot();

    SetupRunResult run = InstallSilently(media);

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.messageBoxes.empty());
    auto after = Snapshot();
    for (const auto& [place, entries] : before)
        EXPECT_EQ(after[place], entries) << place;
    EXPECT_TRUE(StandInLines("service", 0).empty());
}

INSTANTIATE_TEST_SUITE_P(Values, HostileSettingsTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
