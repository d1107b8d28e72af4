/*
 * Works out the settings of one run from setup.ini, with built-in defaults, and the platform facts
 * that shape the install folder. ReadSetupIni clears the structure, picks a section by branding
 * and reads the keys one by one; the application folder's name also yields the install folder.
 * That step uses g_bWow64 and g_bGermanFolders, so both must be set before the settings are read.
 */
#include "SetupSettings.h"

#include "TextBuffers.h"

#include <cstring>
#include <cwchar>

BOOL g_bWow64 = FALSE;
BOOL g_bWindowsNT6 = FALSE;
BOOL g_bGermanFolders = FALSE;
BOOL g_bBranded = FALSE;

namespace {

const wchar_t kStartupSection[] = L"Startup";

// Reads one text key into field; an absent key (or no file: iniPath null)
// gives fallback, a key present with an empty value leaves the field empty.
// Longer values arrive cut to MAX_PATH - 1 characters, as the profile reader
// delivers them.
DWORD ReadTextKey(const wchar_t* iniPath, const wchar_t* section, const wchar_t* key,
                  const wchar_t* fallback, wchar_t* field)
{
    wchar_t value[MAX_PATH] = {};
    DWORD length = iniPath ? GetPrivateProfileStringW(section, key, fallback, value, MAX_PATH, iniPath)
                           : static_cast<DWORD>(std::wcslen(std::wcscpy(value, fallback)));
    // An empty value skips the copy; the field is then empty because ReadSetupIni cleared the
    // structure beforehand.
    if (length > 0)
        std::wcscpy(field, value);
    return length;
}

void FormInstallDir(SetupSettings* settings)
{
    wchar_t windowsDir[MAX_PATH] = {};
    wchar_t driveRoot[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryW(windowsDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    // Dropping the last part of "C:\Windows" leaves "C:\", so under WOW64, without German folders
    // and with the default name, the result is "C:\Program Files (x86)\CORVAN". The early return
    // above leaves InstallDir empty.
    DirectoryOfPath(windowsDir, driveRoot);
    Compose(settings->InstallDir, {driveRoot, ProgramsFolderWord(g_bGermanFolders, g_bWow64), L"\\",
                                   settings->AppFolderName});
}

} // namespace

BOOL IsWow64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, "IsWow64Process") : nullptr;
    if (!proc)
        return FALSE;
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(proc));
    BOOL wow64 = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &wow64))
        return FALSE;
    return wow64;
}

BOOL IsWindowsNT6Version(const OSVERSIONINFOW& version)
{
    // Just major version 6 counts: 6.0 and 6.3 pass, 5.1 and 10.0 do not.
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6;
}

BOOL IsWindowsNT6()
{
    OSVERSIONINFOW version = {};
    // GetVersionExW fails unless the size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&version))
        return FALSE;
#pragma GCC diagnostic pop
    return IsWindowsNT6Version(version);
}

void DirectoryOfPath(const wchar_t* path, wchar_t* out)
{
    out[0] = L'\0';
    const wchar_t* lastBackslash = std::wcsrchr(path, L'\\');
    if (!lastBackslash)
        return;
    // The backslash is kept, so that callers can append a name directly: in "d:\media\setup.exe"
    // it stands at index 8 and 9 characters are copied. A path without one, or too long a folder,
    // leaves out empty.
    size_t length = static_cast<size_t>(lastBackslash - path) + 1;
    if (length >= MAX_PATH)
        return;
    std::wmemcpy(out, path, length);
    out[length] = L'\0';
}

const wchar_t* ProgramsFolderWord(BOOL germanFolders, BOOL wow64)
{
    if (germanFolders)
        return wow64 ? L"Programme (x86)" : L"Programme";
    return wow64 ? L"Program Files (x86)" : L"Program Files";
}

const wchar_t* CustomisedSection(BOOL branded)
{
    return branded ? L"ORBANIC_Customized_Setting" : L"Customized_Setting";
}

void ReadSetupIni(const wchar_t* sourceFolder, SetupSettings* settings, BOOL branded)
{
    std::memset(settings, 0, sizeof *settings);
    wchar_t iniPathBuffer[MAX_PATH];
    // A settings path that does not fit is not cut to another file's name:
    // the run then sees no file, as if it were missing.
    const wchar_t* iniPath = Compose(iniPathBuffer, {sourceFolder, L"setup.ini"}) ? iniPathBuffer : nullptr;
    const wchar_t* section = CustomisedSection(branded);

    // An APPFolderName key present but empty gives 0: no install folder is formed, and
    // PlanInstallLayout then refuses the settings instead of using the programs folder itself.
    if (ReadTextKey(iniPath, section, L"APPFolderName", L"CORVAN", settings->AppFolderName) > 0)
        FormInstallDir(settings);
    ReadTextKey(iniPath, section, L"APPFileName", L"CORVANRaidSetup.exe", settings->AppFileName);
    ReadTextKey(iniPath, section, L"AppName", L"Ostrel CORVAN RAID Manager", settings->AppName);
    ReadTextKey(iniPath, kStartupSection, L"CompanyName", L"Ostrel Technology Corp.",
                settings->CompanyName);
    ReadTextKey(iniPath, kStartupSection, L"Version", L"1.00.00", settings->Version);
    UINT launch = iniPath ? GetPrivateProfileIntW(section, L"LaunchAPInSilentMode", 0, iniPath) : 0;
    // Any nonzero number becomes 1; without a settings path the value is 0.
    settings->LaunchAppInSilentMode = launch != 0 ? 1 : 0;
}
