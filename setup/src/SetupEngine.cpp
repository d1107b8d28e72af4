#include "SetupEngine.h"

#include "InstallLayout.h"
#include "Shortcuts.h"
#include "TextBuffers.h"

#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kCompatibilityKey[] =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";

// The language libraries that the uninstall folder receives.
const wchar_t* const kLanguageLibraries[] = {
    L"setupENU.dll", L"setupCHT.dll", L"setupCHS.dll", L"setupJPN.dll",
    L"setupKOR.dll", L"setupFRA.dll", L"setupDEU.dll",
};

constexpr DWORD kServicePauseMs = 1000;
constexpr DWORD kAfterCloseMs = 1000;
// How long a running manager may take to answer the close request; a hung
// manager must not hang the setup.
constexpr UINT kCloseAnswerTimeoutMs = 5000;
// How long a closed manager may take to end after its answer, and how often
// its program file is looked at meanwhile.
constexpr DWORD kManagerEndTimeoutMs = 10000;
constexpr DWORD kManagerEndPollMs = 250;

ProcessCreator g_createProcess = &::CreateProcessW;

void ShowFailure(const wchar_t* text)
{
    MessageBoxW(nullptr, text, L"Fail", MB_OK | MB_ICONWARNING);
}

void ShowManagerMissing(const SetupSettings& settings)
{
    wchar_t text[MAX_PATH + 64];
    if (Compose(text, {L"Fail to copy ", settings.AppFileName, L" into the install folder!"}))
        ShowFailure(text);
}

void ShowManagerStillRunning(const SetupSettings& settings)
{
    wchar_t text[MAX_PATH + 64];
    if (Compose(text, {L"Fail to close ", settings.AppName, L"! Close it and try again."}))
        ShowFailure(text);
}

bool KeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void DeleteUninstallEntry(const SetupSettings& settings, const InstallLayout& layout)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout.uninstallParentKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteKeyW(key, settings.AppFolderName);
    RegCloseKey(key);
}

// What an install run made where nothing was before (files, folders, the
// uninstall entry), so that a run that fails can take it away again and
// leave an earlier install as it was.
class RunAdditions {
public:
    // Called before path is made.
    void NoteIfAbsent(const wchar_t* path)
    {
        if (!FileExists(path))
            m_paths.emplace_back(path);
    }

    // Called before the uninstall entry is written.
    void NoteEntryIfAbsent(const InstallLayout& layout) { m_entryMade = !KeyExists(layout.uninstallKey); }

    // The last made first, so that each folder is empty when its turn comes.
    void RemoveAll(const SetupSettings& settings, const InstallLayout& layout) const
    {
        if (m_entryMade)
            DeleteUninstallEntry(settings, layout);
        for (auto path = m_paths.rbegin(); path != m_paths.rend(); ++path)
            if (!DeleteFileW(path->c_str()))
                RemoveDirectoryW(path->c_str());
    }

private:
    std::vector<std::wstring> m_paths;
    bool m_entryMade = false;
};

bool CopyOver(const wchar_t* from, const wchar_t* to, RunAdditions& added)
{
    added.NoteIfAbsent(to);
    return CopyFileW(from, to, FALSE) != FALSE;
}

bool CopyMediaFile(const wchar_t* sourceFolder, const wchar_t* name, const wchar_t* toFolder, RunAdditions& added)
{
    wchar_t from[MAX_PATH];
    wchar_t to[MAX_PATH];
    return MediaFile(sourceFolder, name, from) && ComposeInto(to, MAX_PATH, {toFolder, L"\\", name}) &&
           CopyOver(from, to, added);
}

bool CopyApplicationFile(const wchar_t* sourceFolder, const wchar_t* name, const wchar_t* toFolder,
                         RunAdditions& added)
{
    wchar_t from[MAX_PATH];
    wchar_t to[MAX_PATH];
    return ApplicationMediaFile(sourceFolder, name, from) && ComposeInto(to, MAX_PATH, {toFolder, L"\\", name}) &&
           CopyOver(from, to, added);
}

bool SetStringValue(HKEY key, const wchar_t* name, const wchar_t* data)
{
    DWORD bytes = static_cast<DWORD>((std::wcslen(data) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
}

// Runs the service installer with one argument; true when it started.
bool RunServiceInstaller(const InstallLayout& layout, const wchar_t* argument)
{
    wchar_t command[MAX_PATH];
    return QuotedCommand(layout.serviceInstaller, argument, command) && RunProgram(command, TRUE);
}

// Stops the installed service before its files are replaced or removed.
void StopServiceInstaller(const InstallLayout& layout)
{
    RunServiceInstaller(layout, L"-k");
    Sleep(kServicePauseMs);
    RunServiceInstaller(layout, L"-u");
    Sleep(kServicePauseMs);
}

// A running program's file cannot be opened for writing: the installed
// manager is running while that fails for sharing.
bool ManagerFileInUse(const InstallLayout& layout)
{
    HANDLE file = CreateFileW(layout.manager, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

void CloseRunningManager(const wchar_t* appName)
{
    if (appName[0] == L'\0')
        return;
    HWND window = FindWindowW(nullptr, appName);
    if (!window)
        return;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, kCloseAnswerTimeoutMs, &answer);
    Sleep(kAfterCloseMs);
}

// Closes a running manager and waits a bounded time for it to end; false
// when the installed manager still runs, so that its files cannot be
// replaced or removed.
bool CloseManager(const SetupSettings& settings, const InstallLayout& layout)
{
    CloseRunningManager(settings.AppName);
    for (DWORD waited = 0; ManagerFileInUse(layout); waited += kManagerEndPollMs) {
        if (waited >= kManagerEndTimeoutMs)
            return false;
        Sleep(kManagerEndPollMs);
    }
    return true;
}

// Creates the uninstall folder and every missing level above it: the
// programs folder itself may be missing (a German "Programme (x86)").
void CreateInstallFolders(const InstallLayout& layout, RunAdditions& added)
{
    if (FileExists(layout.uninstallDir))
        return;
    wchar_t level[MAX_PATH];
    for (const wchar_t* end = std::wcschr(layout.uninstallDir, L'\\'); end; end = std::wcschr(end + 1, L'\\')) {
        const size_t length = static_cast<size_t>(end - layout.uninstallDir);
        std::wmemcpy(level, layout.uninstallDir, length);
        level[length] = L'\0';
        added.NoteIfAbsent(level);
    }
    added.NoteIfAbsent(layout.uninstallDir);
    SHCreateDirectoryExW(nullptr, layout.uninstallDir, nullptr);
}

void CopyUninstaller(const wchar_t* sourceFolder, const InstallLayout& layout, RunAdditions& added)
{
    CopyMediaFile(sourceFolder, kSetupProgramFile, layout.uninstallDir, added);
    CopyMediaFile(sourceFolder, kSettingsFile, layout.uninstallDir, added);
    for (const wchar_t* library : kLanguageLibraries)
        CopyMediaFile(sourceFolder, library, layout.uninstallDir, added);
}

// Copies the manager and what it needs; true when the manager arrived.
bool CopyManager(const wchar_t* sourceFolder, const SetupSettings& settings, const InstallLayout& layout,
                 RunAdditions& added)
{
    // Only when the media carry one: the statically linked manager needs none.
    CopyApplicationFile(sourceFolder, kRuntimeLibraryFile, layout.installDir, added);
    bool managerCopied = CopyApplicationFile(sourceFolder, settings.AppFileName, layout.installDir, added);
    if (ApplicationMediaHas(sourceFolder, kBrandingPictureFile)) {
        CopyApplicationFile(sourceFolder, kBrandingPictureFile, layout.installDir, added);
        CopyApplicationFile(sourceFolder, kAboutPictureFile, layout.installDir, added);
    }
    return managerCopied;
}

// Writes the start-up value that starts the manager hidden at each logon.
bool RegisterStartup(const SetupSettings& settings, const InstallLayout& layout)
{
    HKEY runKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout.runKey, 0, KEY_WRITE, &runKey) != ERROR_SUCCESS)
        return true;
    bool written = SetStringValue(runKey, settings.AppName, layout.startupCommand);
    RegCloseKey(runKey);
    if (!written)
        ShowFailure(L"Fail to write the Run registry key!");
    return written;
}

bool WriteUninstallValues(HKEY key, const SetupSettings& settings, const InstallLayout& layout)
{
    if (!SetStringValue(key, L"UninstallString", layout.uninstallCommand)) {
        ShowFailure(L"Fail to write the UninstallString registry key!");
        return false;
    }
    if (!SetStringValue(key, L"DisplayName", settings.AppName)) {
        ShowFailure(L"Fail to write the DisplayName registry key!");
        return false;
    }
    bool publisherWritten = SetStringValue(key, L"Publisher", settings.CompanyName);
    if (!SetStringValue(key, L"DisplayVersion", settings.Version)) {
        ShowFailure(L"Fail to write the DisplayVersion registry key!");
        return false;
    }
    return publisherWritten;
}

bool RegisterUninstallEntry(const SetupSettings& settings, const InstallLayout& layout)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, layout.uninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool written = WriteUninstallValues(key, settings, layout);
    RegCloseKey(key);
    return written;
}

// The install's files; true when the manager arrived. When it did not,
// what the run made is taken away again and the service installer, which
// would register and run something, is not copied.
bool CopyInstallFiles(const wchar_t* sourceFolder, const SetupSettings& settings, const InstallLayout& layout,
                      RunAdditions& added)
{
    CreateInstallFolders(layout, added);
    CopyUninstaller(sourceFolder, layout, added);
    if (!CopyManager(sourceFolder, settings, layout, added)) {
        added.RemoveAll(settings, layout);
        return false;
    }
    if (g_bWindowsNT6)
        CopyApplicationFile(sourceFolder, kServiceInstallerFile, layout.installDir, added);
    return true;
}

// The start-up value and the uninstall entry; true when both were written.
bool RegisterInstall(const SetupSettings& settings, const InstallLayout& layout, RunAdditions& added)
{
    bool startupRegistered = g_bWindowsNT6 || RegisterStartup(settings, layout);
    added.NoteEntryIfAbsent(layout);
    bool entryRegistered = RegisterUninstallEntry(settings, layout);
    return startupRegistered && entryRegistered;
}

bool CopyAndRegister(const wchar_t* sourceFolder, const SetupSettings& settings, const InstallLayout& layout)
{
    // Without the manager nothing is registered: an uninstall entry or a
    // start-up value would point at a program that is not there.
    RunAdditions added;
    return CopyInstallFiles(sourceFolder, settings, layout, added) && RegisterInstall(settings, layout, added);
}

// What an install needs, looked at before anything of an earlier install
// is stopped, replaced or removed: the manager on the media and no
// installed manager running. A silent run says nothing.
bool InstallCanStart(const wchar_t* sourceFolder, const SetupSettings& settings, const InstallLayout& layout,
                     BOOL silent)
{
    if (!ApplicationMediaHas(sourceFolder, settings.AppFileName)) {
        if (!silent)
            ShowManagerMissing(settings);
        return false;
    }
    if (!CloseManager(settings, layout)) {
        if (!silent)
            ShowManagerStillRunning(settings);
        return false;
    }
    return true;
}

void MakeShortcuts(const SetupSettings& settings, const InstallLayout& layout)
{
    CreateDesktopShortcut(layout.manager, settings.AppName);
    CreateProgramsShortcut(settings.AppName, layout.manager, settings.AppName, nullptr);
    CreateProgramsShortcut(settings.AppName, layout.uninstaller, kUninstallFolder, L"delpkg");
}

void DeleteIfPresent(const wchar_t* path)
{
    if (FileExists(path))
        DeleteFileW(path);
}

void RemoveRegistryEntries(const SetupSettings& settings, const InstallLayout& layout)
{
    DeleteUninstallEntry(settings, layout);
    HKEY key = nullptr;
    if (!g_bWindowsNT6 && RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout.runKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, settings.AppName);
        RegCloseKey(key);
    }
}

} // namespace

BOOL InstallPackage(const wchar_t* sourceFolder, const SetupSettings& settings, BOOL silent)
{
    InstallLayout layout;
    if (!PlanInstallLayout(settings, &layout) || !InstallCanStart(sourceFolder, settings, layout, silent))
        return FALSE;
    if (g_bWindowsNT6 && FileExists(layout.serviceInstaller))
        StopServiceInstaller(layout);
    // Without the manager nothing is registered, run or linked: all of it
    // would point at a program that is not there.
    RunAdditions added;
    if (!CopyInstallFiles(sourceFolder, settings, layout, added)) {
        if (!silent)
            ShowManagerMissing(settings);
        return FALSE;
    }
    bool registered = RegisterInstall(settings, layout, added);
    if (g_bWindowsNT6 && !RunServiceInstaller(layout, L"-i")) {
        ShowFailure(L"Fail to install the service!");
        added.RemoveAll(settings, layout);
        return FALSE;
    }
    MakeShortcuts(settings, layout);
    if (g_bWindowsNT6)
        MarkCompatibilityPersisted(layout.manager);
    return registered;
}

BOOL CopyFilesAndRegister(const wchar_t* sourceFolder, const SetupSettings& settings)
{
    InstallLayout layout;
    return PlanInstallLayout(settings, &layout) && CopyAndRegister(sourceFolder, settings, layout);
}

BOOL UninstallPackage(const SetupSettings& settings)
{
    InstallLayout layout;
    if (!PlanInstallLayout(settings, &layout))
        return FALSE;
    // Nothing is stopped or removed while the manager still runs.
    if (!CloseManager(settings, layout)) {
        ShowManagerStillRunning(settings);
        return FALSE;
    }
    if (g_bWindowsNT6)
        StopServiceInstaller(layout);
    BOOL removed = RemoveFilesAndRegistry(settings);
    DeleteDesktopShortcut(settings.AppName);
    DeleteProgramsShortcut(settings.AppName, settings.AppName, FALSE);
    DeleteProgramsShortcut(settings.AppName, kUninstallFolder, TRUE);
    return removed;
}

BOOL RemoveFilesAndRegistry(const SetupSettings& settings)
{
    InstallLayout layout;
    if (!PlanInstallLayout(settings, &layout))
        return FALSE;
    // The run-time library of an install from media that carried one.
    DeleteFileW(layout.runtimeLibrary);
    DeleteFileW(layout.manager);
    DeleteIfPresent(layout.brandingPicture);
    DeleteIfPresent(layout.timeStampFile);
    if (g_bWindowsNT6)
        DeleteFileW(layout.serviceInstaller);
    RemoveRegistryEntries(settings, layout);
    // A manager that could not be deleted means the uninstall did not happen.
    return !FileExists(layout.manager);
}

void MarkCompatibilityPersisted(const wchar_t* programPath)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kCompatibilityKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD persisted = 1;
    RegSetValueExW(key, programPath, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&persisted), sizeof persisted);
    RegCloseKey(key);
}

BOOL RunProgram(const wchar_t* commandLine, BOOL show)
{
    wchar_t writableLine[MAX_PATH];
    if (!CopyText(writableLine, commandLine))
        return FALSE;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show ? SW_SHOWNORMAL : SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!g_createProcess(nullptr, writableLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                         &startup, &process))
        return FALSE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return TRUE;
}

ProcessCreator ReplaceProcessCreator(ProcessCreator creator)
{
    ProcessCreator replaced = g_createProcess;
    g_createProcess = creator ? creator : &::CreateProcessW;
    return replaced;
}

BOOL LaunchApplication(const wchar_t* sourceFolder, const SetupSettings* settings, BOOL branded)
{
    SetupSettings readSettings;
    if (!settings) {
        ReadSetupIni(sourceFolder, &readSettings, branded);
        settings = &readSettings;
    }
    InstallLayout layout;
    return PlanInstallLayout(*settings, &layout) && RunProgram(layout.launchCommand, TRUE);
}

BOOL SilentInstall(const wchar_t* sourceFolder, BOOL branded)
{
    SetupSettings settings;
    ReadSetupIni(sourceFolder, &settings, branded);
    // A run that failed starts nothing, not even an earlier install's manager.
    if (!InstallPackage(sourceFolder, settings, TRUE))
        return FALSE;
    return !settings.LaunchAppInSilentMode || LaunchApplication(sourceFolder, &settings, branded);
}
