// The setup program with the real manager on its media: a silent install
// that starts the manager on an emulated Mirror, the manager's window, its
// event log and pop-up, a second start, and the uninstall that closes it;
// the manager started hidden, as after a logon, and the runs that close it.
#include "EndToEndFixture.h"

namespace {

constexpr DWORD kManagerWaitMs = 30000;
// The monitor looks at the controllers every 6 s.
constexpr DWORD kEventWaitMs = 30000;

struct WindowSearch {
    DWORD processId = 0;  // 0: any process
    std::wstring title;   // empty: any title
    HWND except = nullptr;
    HWND found = nullptr;
};

// Qt names its top-level window classes "Qt<version>QWindow<kind>".
bool IsQtWindow(HWND window)
{
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    const std::wstring name = className;
    return name.rfind(L"Qt", 0) == 0 && name.find(L"QWindow") != std::wstring::npos;
}

BOOL CALLBACK MatchWindow(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    if (window == search.except || !IsQtWindow(window))
        return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (search.processId && processId != search.processId)
        return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    // A title names the main window, shown or hidden; without one only
    // shown windows count.
    const bool matches = search.title.empty() ? IsWindowVisible(window) != FALSE : search.title == title;
    if (!matches)
        return TRUE;
    search.found = window;
    return FALSE;
}

// The manager's main window: a Qt window titled "Ferrant Manager".
HWND FindManagerWindow()
{
    WindowSearch search;
    search.title = kAppName;
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A visible window of the manager's process other than its main window.
HWND FindPopup(DWORD processId, HWND mainWindow)
{
    WindowSearch search;
    search.processId = processId;
    search.except = mainWindow;
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

// A click of the left button at a point of the window, as the mouse gives it.
void ClickAt(HWND window, int x, int y)
{
    const LPARAM point = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, point);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(window, WM_LBUTTONUP, 0, point);
}

// Saves a picture of the window as NAME.bmp into the folder that
// SETUP_SCREENSHOT_DIR names, when it is set.
void Screenshot(HWND window, const std::wstring& name)
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"SETUP_SCREENSHOT_DIR", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    Sleep(500);  // let the last change reach the screen
    RECT rect;
    GetWindowRect(window, &rect);
    SaveScreenPart(rect, std::wstring(folder) + L"\\" + name + L".bmp");
}

// The manifest that a program carries, empty when it has none.
std::string ManifestOf(const std::wstring& program)
{
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return {};
    std::string manifest;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        const auto* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
        if (text)
            manifest.assign(text, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return manifest;
}

class ManagerEndToEndTest : public SetupEndToEndTest {
protected:
    void SetUp() override
    {
        SetupEndToEndTest::SetUp();
        driveSet_ = scratch_ + L"drives";
        SetEnvironmentVariableW(L"CORVAN_EMULATOR", driveSet_.c_str());
    }

    void TearDown() override
    {
        if (manager_) {
            TerminateProcess(manager_, 99);
            WaitForSingleObject(manager_, 5000);
            CloseHandle(manager_);
        }
        SetEnvironmentVariableW(L"CORVAN_EMULATOR", nullptr);
        SetupEndToEndTest::TearDown();
    }

    // Runs the Windows build's corvan-emu on the drive set.
    void Emulator(const std::wstring& arguments)
    {
        SetupRunResult run =
            RunAndAnswer(FromBuildPath(EMULATOR_TOOL), L"\"" + driveSet_ + L"\" " + arguments, kSetupTimeoutMs);
        ASSERT_TRUE(run.finished && run.exitCode == 0) << "corvan-emu " << Narrow(arguments);
    }

    // A system disk and one controller with a Mirror of two disks.
    void PrepareMirror()
    {
        Emulator(L"init");
        Emulator(L"add-controller");
        Emulator(L"plug 0 0 --model ST3500418AS --serial 9VMQ1A2B --capacity-gb 500");
        Emulator(L"plug 0 1 --model ST3500418AS --serial 9VMQ3C4D --capacity-gb 500");
        Emulator(L"create-raid 0 mirror 0 1 --name Data");
    }

    // Waits for the manager's window and takes its process.
    HWND WaitForManager()
    {
        HWND window = nullptr;
        WaitFor([&] { return (window = FindManagerWindow()) != nullptr && IsWindowVisible(window); },
                kManagerWaitMs);
        if (window && !manager_) {
            DWORD processId = 0;
            GetWindowThreadProcessId(window, &processId);
            manager_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                   processId);
        }
        return window;
    }

    // Starts the installed manager as the start-up value does and waits for
    // its hidden window; null when none came.
    HWND StartHidden()
    {
        manager_ = StartProcess(InstallPath(kManagerFile), L"min");
        HWND window = nullptr;
        if (manager_)
            WaitFor([&] { return (window = FindManagerWindow()) != nullptr; }, kManagerWaitMs);
        return window;
    }

    // Media as they ship (no service installer, no launch after a silent
    // run) with the real manager.
    std::wstring ShippedMedia()
    {
        MediaOptions options;
        options.managerProgram = FromBuildPath(SETUP_MEDIA_DIR) + L"\\Application\\" + kManagerFile;
        options.serviceInstaller = false;
        return BuildMedia(options);
    }

    std::wstring driveSet_;
    HANDLE manager_ = nullptr;
};

TEST_F(ManagerEndToEndTest, InstalledManagerRunsHandsOverAndEndsWithTheUninstall)
{
    PrepareMirror();
    ReportWindowsNT6(false);
    MediaOptions options;
    options.ini = "[Customized_Setting]\r\nAppName=Ferrant Manager\r\nLaunchAPInSilentMode=1\r\n";
    options.managerProgram = FromBuildPath(SETUP_MEDIA_DIR) + L"\\Application\\" + kManagerFile;
    ExpectCleanRun(InstallSilently(BuildMedia(options)));

    // The silent install started the installed manager.
    HWND window = WaitForManager();
    ASSERT_TRUE(window) << "no window titled Ferrant Manager";
    ASSERT_TRUE(manager_);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 788);
    EXPECT_EQ(rect.bottom - rect.top, 527);
    EXPECT_TRUE(WaitFor([&] { return PathExists(InstallPath(L"Ostrel.cfg")); }, kManagerWaitMs));

    // The three pages, through their tabs.
    const struct {
        POINT tab;
        const wchar_t* name;
    } pages[] = {{{83, 189}, L"manager-configuration"}, {{83, 255}, L"manager-eventlog"},
                 {{83, 123}, L"manager-raiddisk"}};
    for (const auto& page : pages) {
        ClickAt(window, page.tab.x, page.tab.y);
        Screenshot(window, page.name);
    }

    // A failing member: the event is logged and announced in a pop-up.
    Emulator(L"fail 0 1");
    const std::wstring log = InstallPath(L"OstrelRaidEvent.log");
    EXPECT_TRUE(WaitFor([&] { return ReadTextFile(log).find("Data") != std::string::npos; }, kEventWaitMs))
        << "the event log has no line of the Mirror: " << ReadTextFile(log);
    HWND popup = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (popup = FindPopup(GetProcessId(manager_), window)) != nullptr; }, 5000));
    if (popup)
        Screenshot(popup, L"manager-popup");

    // Hidden into the notification area by its close button, the window
    // comes back for a second start, which ends with exit code 1.
    ClickAt(window, 696, 18);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(window); }, 5000)) << "the close button did not hide";
    SetupRunResult second = RunAndAnswer(InstallPath(kManagerFile), L"", kManagerWaitMs);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 1u);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window) != FALSE; }, 5000)) << "not brought forward";
    EXPECT_EQ(WaitForSingleObject(manager_, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The uninstall closes the manager, which ends in order (how fast it
    // stops is measured by monitor_bench, not here).
    SetupSession uninstall(InstallPath(L"Uninstall\\setup.exe"), L"delpkg");
    ASSERT_TRUE(uninstall.WaitForWizard());
    uninstall.Click(IDC_START);
    ASSERT_TRUE(uninstall.WaitUntil([&] { return !IsWindowVisible(window); })) << "the manager was not closed";
    ASSERT_EQ(WaitForSingleObject(manager_, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(manager_, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(uninstall.WaitUntil([&] { return uninstall.Visible(IDOK); }));
    uninstall.Click(IDOK);
    EXPECT_EQ(uninstall.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_FALSE(PathExists(InstallPath(kManagerFile)));
    EXPECT_FALSE(PathExists(InstallPath(L"journal"))) << "the manager's sector journal holds no entry";
}

// Windows 10 and 11 tell the manager their own version only when its
// manifest names them.
TEST_F(ManagerEndToEndTest, ManagerDeclaresTheWindowsVersionsItKnows)
{
    const std::string manifest = ManifestOf(FromBuildPath(SETUP_MEDIA_DIR) + L"\\Application\\" + kManagerFile);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos) << manifest;
}

// At logon the start-up value starts the manager hidden; a second start
// then brings its window up. The install runs through the wizard on the
// Windows version the machine reports, with media as they ship: without
// the service installer.
TEST_F(ManagerEndToEndTest, HiddenStartFromTheStartupValueComesUpForASecondStart)
{
    Emulator(L"init");
    SetupSession wizard(ShippedMedia() + L"setup.exe", L"");
    ASSERT_TRUE(wizard.WaitForWizard());
    wizard.Click(IDC_START);
    ASSERT_TRUE(wizard.WaitUntil([&] { return wizard.Visible(IDOK); }));
    wizard.Click(IDC_LAUNCH);
    ASSERT_TRUE(wizard.WaitUntil([&] { return !wizard.Checked(IDC_LAUNCH); }, 5000));
    wizard.Click(IDOK);
    EXPECT_EQ(wizard.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(wizard.MessageBoxes().empty());
    ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, RunKey(), kAppName), QuotedManager() + L" min");

    HWND window = StartHidden();
    ASSERT_TRUE(manager_);
    ASSERT_TRUE(window) << "the hidden manager has no window that a second start could find";
    EXPECT_FALSE(IsWindowVisible(window));

    SetupRunResult second = RunAndAnswer(InstallPath(kManagerFile), L"", kManagerWaitMs);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 1u);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window) != FALSE; }, 5000)) << "not brought forward";
    EXPECT_EQ(WaitForSingleObject(manager_, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    Screenshot(window, L"manager-after-hidden-start");
}

// The setup program's close request ends a manager that runs hidden, as
// after a logon, so that the install over it or the uninstall succeeds.
struct HiddenManagerCase {
    const char* name;
    bool uninstall;
};

class HiddenManagerEndToEndTest : public ManagerEndToEndTest,
                                  public ::testing::WithParamInterface<HiddenManagerCase> {};

TEST_P(HiddenManagerEndToEndTest, TheRunEndsTheHiddenManagerAndSucceeds)
{
    const HiddenManagerCase& test = GetParam();
    Emulator(L"init");
    const std::wstring media = ShippedMedia();
    ExpectCleanRun(InstallSilently(media));
    HWND window = StartHidden();
    ASSERT_TRUE(window) << "no hidden window titled Ferrant Manager";
    EXPECT_FALSE(IsWindowVisible(window));

    ExpectCleanRun(test.uninstall ? Uninstall() : InstallSilently(media));
    ASSERT_EQ(WaitForSingleObject(manager_, 5000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the manager still runs";
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(manager_, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(PathExists(InstallPath(kManagerFile)), !test.uninstall);
    EXPECT_EQ(RegistryKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()), !test.uninstall);
}

const HiddenManagerCase kHiddenManagerCases[] = {
    {"InstallOverIt", false},
    {"Uninstall", true},
};

INSTANTIATE_TEST_SUITE_P(Runs, HiddenManagerEndToEndTest, ::testing::ValuesIn(kHiddenManagerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
