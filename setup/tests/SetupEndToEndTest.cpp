// The setup program run for real under Wine: silent installs, installs over
// an install, uninstalls, the close of a running manager and hostile
// settings, each checked in the registry, the file system and the links.
#include "EndToEndFixture.h"

#include <algorithm>
#include <functional>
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

// A fresh install whose service installer cannot start takes away all it
// made: no manager, uninstall folder or entry is left to look installed.
TEST_F(SetupEndToEndTest, ServiceInstallerThatCannotStartLeavesNothing)
{
    ReportWindowsNT6(true);
    MediaOptions options;
    options.serviceInstaller = false;
    SetupRunResult run = InstallSilently(BuildMedia(options));

    EXPECT_EQ(run.exitCode, 1u);
    ASSERT_EQ(run.messageBoxes.size(), 1u);
    EXPECT_EQ(run.messageBoxes[0].title, L"Fail");
    EXPECT_EQ(run.messageBoxes[0].text, L"Fail to install the service!");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
    EXPECT_FALSE(PathExists(installDir_));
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

class EarlierInstallTest : public SetupEndToEndTest {
protected:
    // Runs failingRun over an install of the full media: it must fail
    // before it stops, replaces, removes or starts anything of that install.
    void ExpectFailedRunLeavesTheInstall(const std::function<SetupRunResult()>& failingRun, bool windowsNT6)
    {
        // The uninstall folder's files are copied early in an install.
        WriteTextFile(InstallPath(L"Uninstall\\setupKOR.dll"), "earlier library");

        SetupRunResult run = failingRun();

        EXPECT_EQ(run.exitCode, 1u);
        ExpectInstalledFiles();
        // Only the head: an overwritten library would fill the report.
        EXPECT_EQ(ReadTextFile(InstallPath(L"Uninstall\\setupKOR.dll")).substr(0, 20), "earlier library");
        ExpectUninstallEntry();
        ExpectShortcuts();
        if (windowsNT6)
            EXPECT_TRUE(PathExists(InstallPath(L"TolmerSetup.exe")));
        else
            EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), QuotedManager() + L" min");
        // The earlier service is neither stopped nor installed again: only
        // the first install's record, after long enough for another.
        std::vector<std::string> firstInstall;
        if (windowsNT6)
            firstInstall.push_back("service|-i|MZ");
        EXPECT_EQ(StandInLines("service", firstInstall.size() + 1, 3000), firstInstall);
    }
};

class MediaWithoutManagerTest : public EarlierInstallTest, public ::testing::WithParamInterface<bool> {};

// Media without the manager over an install: the run fails before it
// touches the install, and its silent run starts no manager although its
// settings ask for that.
TEST_P(MediaWithoutManagerTest, MediaWithoutTheManagerLeaveAnInstallAsItWas)
{
    const bool windowsNT6 = GetParam();
    ReportWindowsNT6(windowsNT6);
    ExpectCleanRun(InstallSilently(BuildMedia()));
    MediaOptions options;
    options.manager = false;
    options.ini = "[Customized_Setting]\r\nAppName=Ferrant Manager\r\nLaunchAPInSilentMode=1\r\n";
    std::wstring media = BuildMedia(options);

    ExpectFailedRunLeavesTheInstall(
        [&] {
            SetupRunResult run = InstallSilently(media);
            EXPECT_TRUE(run.messageBoxes.empty());
            return run;
        },
        windowsNT6);
    EXPECT_TRUE(StandInLines("manager", 1, 3000).empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, MediaWithoutManagerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnWindowsNT6" : "BeforeWindowsNT6"; });

struct RunningManagerCase {
    const char* name;
    bool uninstall;
    bool wizard;
    std::vector<std::wstring> messageBoxes;
};

void PrintTo(const RunningManagerCase& test, std::ostream* out)
{
    *out << test.name;
}

class RunningManagerTest : public EarlierInstallTest, public ::testing::WithParamInterface<RunningManagerCase> {};

// The installed manager runs on after the close request (its window is not
// the one looked for): the run fails and says why before it stops, replaces
// or removes anything of the install.
TEST_P(RunningManagerTest, ManagerThatKeepsRunningFailsTheRunBeforeItTouchesTheInstall)
{
    const RunningManagerCase& test = GetParam();
    ReportWindowsNT6(true);
    std::wstring media = BuildMedia();
    ExpectCleanRun(InstallSilently(media));
    HANDLE manager = StartProcess(InstallPath(kManagerFile), L"--window Another Program");
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(StandInLines("manager-window", 1).size(), 1u);
    std::wstring program = test.uninstall ? InstallPath(L"Uninstall\\setup.exe") : media + L"setup.exe";
    std::wstring parameters = test.uninstall ? L"delpkg" : (test.wizard ? L"" : L"s");

    ExpectFailedRunLeavesTheInstall(
        [&] {
            SetupRunResult run = test.wizard ? RunWizardToEnd(program, parameters) : RunSetup(program, parameters);
            EXPECT_EQ(BoxTexts(run.messageBoxes), test.messageBoxes);
            return run;
        },
        true);
    EXPECT_EQ(WaitForSingleObject(manager, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(manager, 0);
    WaitForSingleObject(manager, 5000);
    CloseHandle(manager);
}

const RunningManagerCase kRunningManagerCases[] = {
    {"SilentInstall", false, false, {}},
    {"InstallWizard", false, true, {L"Fail to close Ferrant Manager! Close it and try again."}},
    {"UninstallWizard", true, true, {L"Fail to close Ferrant Manager! Close it and try again."}},
};

INSTANTIATE_TEST_SUITE_P(Runs, RunningManagerTest, ::testing::ValuesIn(kRunningManagerCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    // The run-time library stands for one that an earlier media carried.
    for (const wchar_t* name : {L"Ostrel.cfg", L"RaidAPTitle.bmp", L"title_about.bmp", L"OstrelRaidEvent.log",
                                L"libwinpthread-1.dll"})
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
