// The setup program's start-up: one setup at a time, the platform checks,
// the language library, and the choice between silent install, uninstall and
// the install wizard.
#include "CommandLine.h"
#include "InstallLayout.h"
#include "LanguageLibrary.h"
#include "SetupEngine.h"
#include "SetupSettings.h"
#include "TextBuffers.h"

#include <cwchar>

namespace {

constexpr int kExitSucceeded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitAnotherSetupRuns = 2;

// The media are branded when their "Application" folder holds the branding picture.
BOOL MediaAreBranded(const wchar_t* sourceFolder)
{
    wchar_t picture[MAX_PATH];
    return ApplicationMediaFile(sourceFolder, kBrandingPictureFile, picture) && FileExists(picture);
}

// An uninstall runs from the install folder's "Uninstall" subfolder; the
// branding picture then lies in the install folder itself.
BOOL InstallIsBranded(const wchar_t* sourceFolder)
{
    const wchar_t* uninstall = std::wcsstr(sourceFolder, kUninstallFolder);
    if (!uninstall)
        return FALSE;
    wchar_t installFolder[MAX_PATH] = {};
    std::wmemcpy(installFolder, sourceFolder, static_cast<size_t>(uninstall - sourceFolder));
    wchar_t picture[MAX_PATH];
    return Compose(picture, {installFolder, kBrandingPictureFile}) && FileExists(picture);
}

int ExitCodeOf(BOOL succeeded)
{
    return succeeded ? kExitSucceeded : kExitFailed;
}

int Uninstall(const wchar_t* sourceFolder)
{
    g_bBranded = InstallIsBranded(sourceFolder);
    SetupSettings settings;
    ReadSetupIni(sourceFolder, &settings, g_bBranded);
    return ExitCodeOf(UninstallPackage(settings));
}

int RunSetup()
{
    wchar_t programPath[MAX_PATH] = {};
    wchar_t sourceFolder[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, programPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return kExitFailed;
    DirectoryOfPath(programPath, sourceFolder);
    CharLowerW(programPath);

    SetupCommandLine commandLine = ParseProcessCommandLine();
    g_bWow64 = IsWow64();
    g_bWindowsNT6 = IsWindowsNT6();
    if (g_bWindowsNT6)
        MarkCompatibilityPersisted(programPath);
    g_hLanguageDll = LoadLanguageDll(programPath);

    if (commandLine.uninstall)
        return Uninstall(sourceFolder);
    if (commandLine.silent) {
        g_bBranded = MediaAreBranded(sourceFolder);
        return ExitCodeOf(SilentInstall(sourceFolder, g_bBranded));
    }
    // The install wizard is not part of this program yet.
    return kExitSucceeded;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Of two setup programs started together only one goes on; the other
    // ends at once without a message.
    HANDLE instanceMutex = CreateMutexW(nullptr, FALSE, L"CORVAN_INSTALL");
    if (!instanceMutex)
        return kExitFailed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(instanceMutex);
        return kExitAnotherSetupRuns;
    }
    int exitCode = RunSetup();
    if (g_hLanguageDll)
        FreeLibrary(g_hLanguageDll);
    CloseHandle(instanceMutex);
    return exitCode;
}
