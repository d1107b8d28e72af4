#include "SetupEngine.h"

#include "InstallLayout.h"
#include "Shortcuts.h"
#include "TextBuffers.h"

#include <shlobj.h>

#include <cwchar>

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

ProcessCreator g_createProcess = &::CreateProcessW;

void ShowFailure(const wchar_t* text)
{
    MessageBoxW(nullptr, text, L"Fail", MB_OK | MB_ICONWARNING);
}

bool CopyOver(const wchar_t* from, const wchar_t* to)
{
    return CopyFileW(from, to, FALSE) != FALSE;
}

bool CopyMediaFile(const wchar_t* sourceFolder, const wchar_t* name, const wchar_t* toFolder)
{
    wchar_t from[MAX_PATH];
    wchar_t to[MAX_PATH];
    return MediaFile(sourceFolder, name, from) && ComposeInto(to, MAX_PATH, {toFolder, L"\\", name}) &&
           CopyOver(from, to);
}

bool CopyApplicationFile(const wchar_t* sourceFolder, const wchar_t* name, const wchar_t* toFolder)
{
    wchar_t from[MAX_PATH];
    wchar_t to[MAX_PATH];
    return ApplicationMediaFile(sourceFolder, name, from) && ComposeInto(to, MAX_PATH, {toFolder, L"\\", name}) &&
           CopyOver(from, to);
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

// Creates the uninstall folder and every missing level above it: the
// programs folder itself may be missing (a German "Programme (x86)").
void CreateInstallFolders(const InstallLayout& layout)
{
    if (!FileExists(layout.uninstallDir))
        SHCreateDirectoryExW(nullptr, layout.uninstallDir, nullptr);
}

void CopyUninstaller(const wchar_t* sourceFolder, const InstallLayout& layout)
{
    CopyMediaFile(sourceFolder, kSetupProgramFile, layout.uninstallDir);
    CopyMediaFile(sourceFolder, kSettingsFile, layout.uninstallDir);
    for (const wchar_t* library : kLanguageLibraries)
        CopyMediaFile(sourceFolder, library, layout.uninstallDir);
}

// Copies the manager and what it needs; true when the manager arrived.
bool CopyManager(const wchar_t* sourceFolder, const SetupSettings& settings, const InstallLayout& layout)
{
    CopyApplicationFile(sourceFolder, kRuntimeLibraryFile, layout.installDir);
    bool managerCopied = CopyApplicationFile(sourceFolder, settings.AppFileName, layout.installDir);
    wchar_t brandingPicture[MAX_PATH];
    if (ApplicationMediaFile(sourceFolder, kBrandingPictureFile, brandingPicture) && FileExists(brandingPicture)) {
        CopyApplicationFile(sourceFolder, kBrandingPictureFile, layout.installDir);
        CopyApplicationFile(sourceFolder, kAboutPictureFile, layout.installDir);
    }
    if (g_bWindowsNT6)
        CopyApplicationFile(sourceFolder, kServiceInstallerFile, layout.installDir);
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

// The install's files; true when the manager arrived.
bool CopyInstallFiles(const wchar_t* sourceFolder, const SetupSettings& settings, const InstallLayout& layout)
{
    CreateInstallFolders(layout);
    CopyUninstaller(sourceFolder, layout);
    return CopyManager(sourceFolder, settings, layout);
}

// The start-up value and the uninstall entry; true when both were written.
bool RegisterInstall(const SetupSettings& settings, const InstallLayout& layout)
{
    bool startupRegistered = g_bWindowsNT6 || RegisterStartup(settings, layout);
    bool entryRegistered = RegisterUninstallEntry(settings, layout);
    return startupRegistered && entryRegistered;
}

bool CopyAndRegister(const wchar_t* sourceFolder, const SetupSettings& settings, const InstallLayout& layout)
{
    // Without the manager nothing is registered: an uninstall entry or a
    // start-up value would point at a program that is not there.
    return CopyInstallFiles(sourceFolder, settings, layout) && RegisterInstall(settings, layout);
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
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout.uninstallParentKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RegDeleteKeyW(key, settings.AppFolderName);
        RegCloseKey(key);
    }
    if (!g_bWindowsNT6 && RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout.runKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, settings.AppName);
        RegCloseKey(key);
    }
}

} // namespace

BOOL InstallPackage(const wchar_t* sourceFolder, const SetupSettings& settings)
{
    InstallLayout layout;
    if (!PlanInstallLayout(settings, &layout))
        return FALSE;
    if (g_bWindowsNT6 && FileExists(layout.serviceInstaller))
        StopServiceInstaller(layout);
    CloseRunningManager(settings.AppName);
    bool managerCopied = CopyInstallFiles(sourceFolder, settings, layout);
    bool registered = managerCopied && RegisterInstall(settings, layout);
    if (g_bWindowsNT6 && !RunServiceInstaller(layout, L"-i")) {
        ShowFailure(L"Fail to install the service!");
        return FALSE;
    }
    // Links to a manager that did not arrive would lead nowhere.
    if (!managerCopied)
        return FALSE;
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
    if (g_bWindowsNT6)
        StopServiceInstaller(layout);
    CloseRunningManager(settings.AppName);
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
    BOOL installed = InstallPackage(sourceFolder, settings);
    if (!settings.LaunchAppInSilentMode)
        return installed;
    BOOL launched = LaunchApplication(sourceFolder, &settings, branded);
    return installed && launched;
}
