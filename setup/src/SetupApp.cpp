/*
 * Runs the whole setup inside InitInstance, which returns FALSE on each path and leaves the
 * outcome in m_nExitCode. RunSetup finds the program's path and folder, sets the platform flags,
 * loads the language library and then picks a wizard or the silent install from the command line.
 * That order matters, because the settings reader and the engine take these flags from globals.
 * ExitInstance releases the mutex and the library that the run held.
 */
#include "SetupApp.h"

#include "InstallLayout.h"
#include "LanguageLibrary.h"
#include "SetupEngine.h"
#include "SetupSettings.h"
#include "SetupWizardDlg.h"
#include "SetupWorker.h"
#include "TextBuffers.h"

#include <cwchar>

namespace {

const wchar_t kInstanceMutex[] = L"CORVAN_INSTALL";

using UiLanguageFn = LANGID(WINAPI*)();

// Looked up at run time, so that the program still starts on a Windows whose kernel32 lacks the
// function; the result is then null.
UiLanguageFn KernelLanguageFunction(const char* name)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, name) : nullptr;
    return proc ? reinterpret_cast<UiLanguageFn>(reinterpret_cast<void (*)()>(proc)) : nullptr;
}

HMODULE TryUiLanguage(const wchar_t* programPath, const char* functionName)
{
    UiLanguageFn uiLanguage = KernelLanguageFunction(functionName);
    return uiLanguage ? CSetupApp::TryLanguageDll(programPath, uiLanguage()) : nullptr;
}

// The media are branded when their "Application" folder holds the branding picture.
BOOL MediaAreBranded(const wchar_t* sourceFolder)
{
    return ApplicationMediaHas(sourceFolder, kBrandingPictureFile);
}

// An uninstall runs from the install folder's "Uninstall" subfolder; the
// branding picture then lies in the install folder itself.
BOOL InstallIsBranded(const wchar_t* sourceFolder)
{
    // The search heeds case. "C:\Program Files\CORVAN\Uninstall\" leaves its first 24 characters,
    // "C:\Program Files\CORVAN\", whose closing backslash lets the picture's name follow directly;
    // the zeroed buffer ends the text.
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
    return succeeded ? CSetupApp::kExitSucceeded : CSetupApp::kExitFailed;
}

} // namespace

// Unknown words are counted too, which lets RunSetup tell them from an empty command line. The
// flag is ignored, as the uninstall command passes a bare "delpkg".
void CSetupCommandLineInfo::ParseParam(const wchar_t* parameter, BOOL, BOOL)
{
    if (lstrcmpiW(parameter, L"delpkg") == 0)
        m_bUninstall = TRUE;
    else if (lstrcmpiW(parameter, L"s") == 0)
        m_bSilent = TRUE;
    ++m_nParameters;
}

BOOL CSetupApp::InitInstance()
{
    // Of two setup programs started together only one goes on; the other
    // ends at once without a message.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);
    if (!mutex) {
        m_nExitCode = kExitFailed;
        return FALSE;
    }
    // CreateMutexW also succeeds when the name is taken and just the last error tells, so no other
    // call may come in between.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        m_nExitCode = kExitAnotherSetupRuns;
        return FALSE;
    }
    m_hInstanceMutex = mutex;
    m_nExitCode = RunSetup();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CSetupApp::RunSetup()
{
    wchar_t programPath[MAX_PATH] = {};
    wchar_t sourceFolder[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, programPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return kExitFailed;
    // The folder is taken before the path is lower-cased, because InstallIsBranded looks for
    // "Uninstall" with its capital.
    DirectoryOfPath(programPath, sourceFolder);
    CharLowerW(programPath);

    CSetupCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    g_bWow64 = IsWow64();
    g_bWindowsNT6 = IsWindowsNT6();
    if (g_bWindowsNT6)
        MarkCompatibilityPersisted(programPath);
    // A silent install needs this too: the search may set g_bGermanFolders, which later shapes the
    // install folder.
    g_hLanguageDll = LoadLanguageDll(programPath);

    if (commandLine.m_nParameters == 0) {
        g_bBranded = MediaAreBranded(sourceFolder);
        return RunWizard(sourceFolder, kModeInstall);
    }
    // With both "delpkg" and "s" given, the uninstall wizard runs.
    if (commandLine.m_bUninstall) {
        g_bBranded = InstallIsBranded(sourceFolder);
        return RunWizard(sourceFolder, kModeUninstall);
    }
    if (commandLine.m_bSilent) {
        g_bBranded = MediaAreBranded(sourceFolder);
        return ExitCodeOf(SilentInstall(sourceFolder, g_bBranded));
    }
    // Other parameters install through the wizard without the branding check.
    return RunWizard(sourceFolder, kModeInstall);
}

int CSetupApp::RunWizard(const wchar_t* sourceFolder, int mode)
{
    // Every text of the wizard comes from the language library.
    if (!g_hLanguageDll)
        return kExitFailed;
    CSetupWizardDlg wizard(sourceFolder, mode);
    m_pMainWnd = &wizard;
    INT_PTR result = wizard.DoModal();
    m_pMainWnd = nullptr;
    if (result == -1 || wizard.RunFailed())
        return kExitFailed;
    // The null settings make LaunchApplication read setup.ini again. A cancelled wizard whose run
    // did not fail ends below as a success.
    if (result == IDOK && g_bLaunchApplication)
        return ExitCodeOf(LaunchApplication(sourceFolder, nullptr, g_bBranded));
    return kExitSucceeded;
}

int CSetupApp::ExitInstance()
{
    if (m_hInstanceMutex) {
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
    if (g_hLanguageDll) {
        FreeLibrary(g_hLanguageDll);
        g_hLanguageDll = nullptr;
    }
    return CWinApp::ExitInstance();
}

// TryLanguageDll itself falls back to "ENU", so the first attempt succeeds when that library loads
// in place of a missing one; the later attempts count when a language function is absent or a load
// fails.
HMODULE CSetupApp::LoadLanguageDll(const wchar_t* programPath)
{
    HMODULE library = TryUiLanguage(programPath, "GetUserDefaultUILanguage");
    if (!library)
        library = TryUiLanguage(programPath, "GetSystemDefaultUILanguage");
    if (!library)
        library = TryLanguageDll(programPath, GetUserDefaultLangID());
    if (!library)
        library = TryLanguageDll(programPath, GetSystemDefaultLangID());
    return library;
}

HMODULE CSetupApp::TryLanguageDll(const wchar_t* programPath, LANGID language)
{
    wchar_t abbreviation[4] = {};
    if (!GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SABBREVLANGNAME, abbreviation, 4))
        return nullptr;
    // Set before the library is looked for, so German folder names apply even when the texts come
    // from the "ENU" library.
    if (lstrcmpiW(abbreviation, L"DEU") == 0)
        g_bGermanFolders = TRUE;
    wchar_t libraryPath[MAX_PATH];
    if (!LanguageLibraryName(programPath, abbreviation, libraryPath))
        return nullptr;
    if (GetFileAttributesW(libraryPath) == INVALID_FILE_ATTRIBUTES &&
        !LanguageLibraryName(programPath, L"ENU", libraryPath))
        return nullptr;
    return LoadLanguageLibraryFile(libraryPath);
}
