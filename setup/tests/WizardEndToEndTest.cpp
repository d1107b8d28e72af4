// The install and uninstall wizards run for real under Wine and driven from
// outside as a user would: their states, the run on the worker thread,
// Finish and the launch of the manager, failed runs, one setup at a time,
// and a program that cannot find its language library.
#include "EndToEndFixture.h"
#include "WizardTexts.h"

#include <algorithm>

namespace {



class WizardTest : public SetupEndToEndTest {
protected:
    static std::wstring English(UINT id) { return LanguageText(L"ENU", id); }

    // A manager whose window takes 3 s to close: the run that closes it
    // stays in its running state long enough to be looked at.
    HANDLE StartSlowManager()
    {
        HANDLE manager = StartProcess(FromBuildPath(STANDIN_DIR) + L"\\manager_standin.exe",
                                      std::wstring(L"--slow-window ") + kAppName);
        EXPECT_NE(manager, nullptr);
        EXPECT_EQ(StandInLines("manager-window", 1).size(), 1u);
        return manager;
    }

    // How often the setup started the manager as it does after Finish:
    // without arguments. The stand-ins started by the test itself have some.
    // Waits up to 10 s for the expected number, and 1 s when none is expected.
    size_t Launches(size_t expected)
    {
        size_t launches = 0;
        for (int tries = 0; tries < 100; ++tries) {
            std::vector<std::string> lines = StandInLines("manager", 0);
            launches = static_cast<size_t>(std::count(lines.begin(), lines.end(), "manager|"));
            if (launches > expected || (launches == expected && (expected > 0 || tries >= 10)))
                break;
            Sleep(100);
        }
        return launches;
    }

    static void ExpectShown(const SetupSession& wizard, std::initializer_list<int> shown,
                            std::initializer_list<int> hidden)
    {
        for (int item : shown)
            EXPECT_TRUE(wizard.Visible(item)) << "item " << item;
        for (int item : hidden)
            EXPECT_FALSE(wizard.Visible(item)) << "item " << item;
    }

    static void ExpectEnabled(const SetupSession& wizard, std::initializer_list<int> enabled,
                              std::initializer_list<int> disabled)
    {
        for (int item : enabled)
            EXPECT_TRUE(wizard.Enabled(item)) << "item " << item;
        for (int item : disabled)
            EXPECT_FALSE(wizard.Enabled(item)) << "item " << item;
    }

    // After a run, completed or failed: Finish in the start button's place.
    static void ExpectEndButtons(const SetupSession& wizard)
    {
        ExpectShown(wizard, {IDOK, IDCANCEL, IDC_CLOSE}, {IDC_START});
        ExpectEnabled(wizard, {IDOK, IDC_CLOSE}, {IDCANCEL});
        EXPECT_EQ(wizard.Text(IDC_BODY), English(kTextFinishBody));
    }

    // While the worker runs, neither the keys nor the commands that end a
    // dialog end the wizard.
    static void TryToEndWhileRunning(SetupSession& wizard)
    {
        wizard.PressKey(VK_ESCAPE);
        wizard.PressKey(VK_RETURN);
        wizard.Post(WM_COMMAND, IDCANCEL);
        wizard.Post(WM_COMMAND, IDOK);
        wizard.Post(WM_CLOSE);
        wizard.Post(WM_SYSCOMMAND, SC_CLOSE);
    }
};

struct FinishCase {
    const char* name;
    bool clearLaunchBox;
    int endingButton;  // 0: the Enter key ends the wizard
    size_t launches;
};

void PrintTo(const FinishCase& test, std::ostream* out)
{
    *out << test.name;
}

class InstallWizardTest : public WizardTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(InstallWizardTest, GoesFromReadyThroughTheRunToFinish)
{
    const FinishCase& test = GetParam();
    ReportWindowsNT6(false);
    std::wstring media = BuildMedia();
    HANDLE manager = StartSlowManager();
    SetupSession wizard(media + L"setup.exe", L"");
    ASSERT_TRUE(wizard.WaitForWizard());

    EXPECT_EQ(wizard.Caption(), L"Ferrant Manager - Installation Wizard");
    EXPECT_EQ(wizard.Text(IDC_TITLE), L"Ferrant Manager - Installation Wizard");
    EXPECT_EQ(wizard.Text(IDC_HEADING), English(kTextReadyToInstallHeading));
    EXPECT_EQ(wizard.Text(IDC_BODY), English(kTextReadyToInstallBody));
    EXPECT_EQ(wizard.Text(IDC_START), English(kTextInstallButton));
    EXPECT_EQ(wizard.Text(IDOK), English(kTextFinishButton));
    EXPECT_EQ(wizard.Text(IDCANCEL), English(kTextCancelButton));
    EXPECT_EQ(wizard.Text(IDC_LAUNCH), English(kTextLaunchCheckBox));
    ExpectShown(wizard, {IDC_START, IDCANCEL, IDC_CLOSE, IDC_TITLE, IDC_HEADING, IDC_BODY},
                {IDOK, IDC_LAUNCH, IDC_PROGRESS});
    ExpectEnabled(wizard, {IDC_START, IDCANCEL, IDC_CLOSE}, {});
    wizard.Screenshot(L"install-ready");

    wizard.Click(IDC_START);
    ASSERT_TRUE(wizard.WaitUntil([&] { return wizard.Text(IDC_HEADING) == English(kTextInstallingHeading); }));
    EXPECT_EQ(wizard.Text(IDC_BODY), English(kTextInstallingBody));
    ExpectShown(wizard, {IDC_START, IDCANCEL, IDC_CLOSE, IDC_PROGRESS}, {IDOK, IDC_LAUNCH});
    ExpectEnabled(wizard, {}, {IDC_START, IDCANCEL, IDC_CLOSE});
    TryToEndWhileRunning(wizard);
    EXPECT_TRUE(wizard.WaitUntil([&] { return wizard.ProgressPosition() >= 10; }, 5000));
    EXPECT_TRUE(wizard.Running());
    EXPECT_FALSE(wizard.Visible(IDOK));
    wizard.Screenshot(L"install-running");

    ASSERT_TRUE(wizard.WaitUntil([&] { return wizard.Visible(IDOK); }));
    EXPECT_EQ(wizard.Text(IDC_HEADING), English(kTextInstalledHeading));
    ExpectEndButtons(wizard);
    ExpectShown(wizard, {IDC_LAUNCH}, {IDC_PROGRESS});
    EXPECT_TRUE(wizard.Checked(IDC_LAUNCH));
    wizard.Screenshot(L"install-done");
    ExpectInstalledFiles();
    ExpectUninstallEntry();

    if (test.clearLaunchBox) {
        wizard.Click(IDC_LAUNCH);
        EXPECT_TRUE(wizard.WaitUntil([&] { return !wizard.Checked(IDC_LAUNCH); }, 5000));
    }
    if (test.endingButton)
        wizard.Click(test.endingButton);
    else
        wizard.PressKey(VK_RETURN);
    EXPECT_EQ(wizard.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(wizard.MessageBoxes().empty());
    EXPECT_EQ(Launches(test.launches), test.launches);
    WaitForSingleObject(manager, 5000);
    CloseHandle(manager);
}

const FinishCase kFinishCases[] = {
    {"FinishWithTheBoxChecked", false, IDOK, 1},
    {"FinishWithTheBoxCleared", true, IDOK, 0},
    {"CloseButtonAfterTheRun", false, IDC_CLOSE, 0},
    {"EnterWithTheBoxChecked", false, 0, 1},
    {"EnterWithTheBoxCleared", true, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Endings, InstallWizardTest, ::testing::ValuesIn(kFinishCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardTest, UninstallEndsWithTheBarAtItsEndAndStartsNothing)
{
    ReportWindowsNT6(false);
    ExpectCleanRun(InstallSilently(BuildMedia()));
    HANDLE manager = StartSlowManager();
    SetupSession wizard(InstallPath(L"Uninstall\\setup.exe"), L"delpkg");
    ASSERT_TRUE(wizard.WaitForWizard());

    EXPECT_EQ(wizard.Caption(), L"Ferrant Manager - Uninstallation Wizard");
    EXPECT_EQ(wizard.Text(IDC_HEADING), English(kTextReadyToRemoveHeading));
    EXPECT_EQ(wizard.Text(IDC_BODY), English(kTextReadyToRemoveBody));
    EXPECT_EQ(wizard.Text(IDC_START), English(kTextRemoveButton));
    EXPECT_EQ(wizard.Text(IDC_LAUNCH), L"");
    wizard.Screenshot(L"uninstall-ready");

    wizard.Click(IDC_START);
    ASSERT_TRUE(wizard.WaitUntil([&] { return wizard.Text(IDC_HEADING) == English(kTextRemovingHeading); }));
    EXPECT_EQ(wizard.Text(IDC_BODY), English(kTextRemovingBody));
    TryToEndWhileRunning(wizard);
    wizard.Screenshot(L"uninstall-running");

    ASSERT_TRUE(wizard.WaitUntil([&] { return wizard.Visible(IDOK); }));
    EXPECT_EQ(wizard.Text(IDC_HEADING), English(kTextRemovedHeading));
    ExpectEndButtons(wizard);
    ExpectShown(wizard, {IDC_PROGRESS}, {IDC_LAUNCH});
    EXPECT_EQ(wizard.ProgressPosition(), 100);
    wizard.Screenshot(L"uninstall-done");

    wizard.Click(IDOK);
    EXPECT_EQ(wizard.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_FALSE(PathExists(InstallPath(kManagerFile)));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
    EXPECT_EQ(Launches(0), 0u);
    WaitForSingleObject(manager, 5000);
    CloseHandle(manager);
}

struct FailureCase {
    const char* name;
    const wchar_t* parameters;
    bool windowsNT6;
    bool serviceInstaller;
    const char* ini;
    UINT heading;
    std::vector<std::wstring> messageBoxes;
    bool endWithEnter;
    bool manager = true;
};

void PrintTo(const FailureCase& test, std::ostream* out)
{
    *out << test.name;
}

class FailedRunTest : public WizardTest, public ::testing::WithParamInterface<FailureCase> {};

// A run that the engine reports as failed ends with the failure heading,
// Finish (the Enter key's button now) and no launch box, and the program's
// exit code tells the failure.
TEST_P(FailedRunTest, ShowsTheFailureHeading)
{
    const FailureCase& test = GetParam();
    ReportWindowsNT6(test.windowsNT6);
    MediaOptions options;
    options.serviceInstaller = test.serviceInstaller;
    options.manager = test.manager;
    options.ini = test.ini;
    SetupSession wizard(BuildMedia(options) + L"setup.exe", test.parameters);
    ASSERT_TRUE(wizard.WaitForWizard());

    wizard.Click(IDC_START);
    ASSERT_TRUE(wizard.WaitUntil([&] { return wizard.Visible(IDOK); }));
    EXPECT_EQ(wizard.Text(IDC_HEADING), English(test.heading));
    ExpectEndButtons(wizard);
    EXPECT_FALSE(wizard.Visible(IDC_LAUNCH));
    wizard.Screenshot(std::wstring(L"failed-") + Widen(test.name));

    if (test.endWithEnter)
        wizard.PressKey(VK_RETURN);
    else
        wizard.Click(IDOK);
    EXPECT_EQ(wizard.WaitForExit(), std::optional<DWORD>(1));
    EXPECT_EQ(BoxTexts(wizard.MessageBoxes()), test.messageBoxes);
    EXPECT_EQ(Launches(0), 0u);
}

const FailureCase kFailureCases[] = {
    {"InstallWhoseServiceCannotStart", L"", true, false, "", kTextInstallFailedHeading,
     {L"Fail to install the service!"}, false},
    {"UninstallWithoutInstallFolder", L"delpkg", false, true, "[Customized_Setting]\r\nAPPFolderName=\r\n",
     kTextRemoveFailedHeading, {}, true},
    {"InstallWithoutTheManager", L"", true, true, "", kTextInstallFailedHeading,
     {L"Fail to copy CORVANRaidSetup.exe into the install folder!"}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Runs, FailedRunTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MachineVersionCase {
    const char* name;
    const wchar_t* version;
    bool startupValue;
    std::vector<std::wstring> messageBoxes;
};

void PrintTo(const MachineVersionCase& test, std::ostream* out)
{
    *out << test.name;
}

class MachineVersionTest : public WizardTest, public ::testing::WithParamInterface<MachineVersionCase> {};

// The media carry no service installer. The setup program takes its path
// from the version that the machine reports to it, nothing forced: from
// Windows 10 on the start-up value, before it the service installer.
TEST_P(MachineVersionTest, InstallTakesThePathOfTheReportedVersion)
{
    const MachineVersionCase& test = GetParam();
    SetMachineVersion(test.version);
    MediaOptions options;
    options.serviceInstaller = false;

    SetupRunResult run = RunWizardToEnd(BuildMedia(options) + L"setup.exe", L"");

    EXPECT_EQ(run.exitCode, test.startupValue ? 0u : 1u);
    EXPECT_EQ(BoxTexts(run.messageBoxes), test.messageBoxes);
    if (test.startupValue) {
        ExpectUninstallEntry();
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), QuotedManager() + L" min");
        ExpectShortcuts();
    } else {
        // The failed run took away what it made.
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
        EXPECT_FALSE(PathExists(installDir_));
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), std::nullopt);
        EXPECT_FALSE(PathExists(DesktopLink()));
    }
}

const MachineVersionCase kMachineVersionCases[] = {
    {"Windows8", L"win8", false, {L"Fail to install the service!"}},
    {"Windows10", L"win10", true, {}},
};

INSTANTIATE_TEST_SUITE_P(Versions, MachineVersionTest, ::testing::ValuesIn(kMachineVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

class EndBeforeTheRunTest : public WizardTest, public ::testing::WithParamInterface<int> {};

// One setup at a time: a second one ends at once without a word; and a
// wizard ended before its run installs nothing.
TEST_P(EndBeforeTheRunTest, SecondSetupEndsAtOnceAndNothingIsInstalled)
{
    std::wstring media = BuildMedia();
    SetupSession first(media + L"setup.exe", L"");
    ASSERT_TRUE(first.WaitForWizard());

    SetupRunResult second = RunAndAnswer(media + L"setup.exe", L"s", 15000);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 2u);
    EXPECT_TRUE(second.messageBoxes.empty());
    EXPECT_FALSE(PathExists(installDir_));

    first.Click(GetParam());
    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_FALSE(PathExists(installDir_));
    EXPECT_EQ(Launches(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Buttons, EndBeforeTheRunTest, ::testing::Values(IDCANCEL, IDC_CLOSE),
                         [](const auto& info) { return info.param == IDCANCEL ? "Cancel" : "CloseButton"; });

struct SectionCase {
    const char* name;
    const wchar_t* parameters;
    bool brandingPicture;
    const wchar_t* appName;
};

void PrintTo(const SectionCase& test, std::ostream* out)
{
    *out << test.name;
}

class SettingsSectionTest : public WizardTest, public ::testing::WithParamInterface<SectionCase> {};

// Without parameters the branding picture chooses the branded section;
// with a parameter that is no command the plain section is read even on
// branded media.
TEST_P(SettingsSectionTest, ParametersDecideTheBrandingCheck)
{
    const SectionCase& test = GetParam();
    MediaOptions options;
    options.ini = "[Customized_Setting]\r\nAppName=Plain Manager\r\n"
                  "[ORBANIC_Customized_Setting]\r\nAppName=Ferrant Manager\r\n";
    options.brandingPicture = test.brandingPicture;
    SetupSession wizard(BuildMedia(options) + L"setup.exe", test.parameters);
    ASSERT_TRUE(wizard.WaitForWizard());
    EXPECT_EQ(wizard.Caption(), std::wstring(test.appName) + L" - Installation Wizard");
    wizard.Click(IDCANCEL);
    EXPECT_EQ(wizard.WaitForExit(), std::optional<DWORD>(0));
}

const SectionCase kSectionCases[] = {
    {"NoParametersOnBrandedMedia", L"", true, kAppName},
    {"NoParametersOnPlainMedia", L"", false, kPlainAppName},
    {"OtherParameterOnBrandedMedia", L"-x", true, kPlainAppName},
};

INSTANTIATE_TEST_SUITE_P(Media, SettingsSectionTest, ::testing::ValuesIn(kSectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The language library is named after the program's ".exe": without one
// there is no wizard, while the silent install needs no texts.
TEST_F(WizardTest, ProgramWithoutExeShowsNoWizardButInstallsSilently)
{
    ReportWindowsNT6(false);
    MediaOptions options;
    options.programName = L"setup.bin";
    std::wstring media = BuildMedia(options);

    SetupRunResult wizardRun = RunAndAnswer(media + L"setup.bin", L"", 20000);
    EXPECT_TRUE(wizardRun.finished) << "a wizard showed";
    EXPECT_EQ(wizardRun.exitCode, 1u);
    EXPECT_FALSE(PathExists(installDir_));

    SetupRunResult silentRun = RunAndAnswer(media + L"setup.bin", L"s", kSetupTimeoutMs);
    ExpectCleanRun(silentRun);
    EXPECT_TRUE(PathExists(InstallPath(kManagerFile)));
    ExpectUninstallEntry();
}

} // namespace
