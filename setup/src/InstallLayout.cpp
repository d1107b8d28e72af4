/*
 * Works out where an installation goes: file paths, registry keys and the commands to be run.
 * PlanInstallLayout checks the names from the settings, then plans files, registry and commands in
 * that order, and gives either a complete layout or a zeroed one. The remaining functions build
 * paths on the source medium and test whether files exist.
 */
#include "InstallLayout.h"

#include "TextBuffers.h"

#include <cstring>
#include <cwchar>

const wchar_t kSetupProgramFile[] = L"setup.exe";
const wchar_t kSettingsFile[] = L"setup.ini";
const wchar_t kApplicationFolder[] = L"Application";
const wchar_t kUninstallFolder[] = L"Uninstall";
const wchar_t kRuntimeLibraryFile[] = L"libwinpthread-1.dll";
const wchar_t kServiceInstallerFile[] = L"TolmerSetup.exe";
const wchar_t kBrandingPictureFile[] = L"RaidAPTitle.bmp";
const wchar_t kAboutPictureFile[] = L"title_about.bmp";
const wchar_t kTimeStampFile[] = L"Ostrel.cfg";

namespace {

bool PlanFiles(const SetupSettings& settings, InstallLayout* layout)
{
    const wchar_t* dir = settings.InstallDir;
    return CopyText(layout->installDir, dir) &&
           Compose(layout->uninstallDir, {dir, L"\\", kUninstallFolder}) &&
           Compose(layout->manager, {dir, L"\\", settings.AppFileName}) &&
           Compose(layout->uninstaller, {dir, L"\\", kUninstallFolder, L"\\", kSetupProgramFile}) &&
           Compose(layout->runtimeLibrary, {dir, L"\\", kRuntimeLibraryFile}) &&
           Compose(layout->serviceInstaller, {dir, L"\\", kServiceInstallerFile}) &&
           Compose(layout->brandingPicture, {dir, L"\\", kBrandingPictureFile}) &&
           Compose(layout->aboutPicture, {dir, L"\\", kAboutPictureFile}) &&
           Compose(layout->timeStampFile, {dir, L"\\", kTimeStampFile});
}

bool PlanRegistry(const SetupSettings& settings, InstallLayout* layout)
{
    // The base already ends in a backslash, so the key names follow it directly.
    const wchar_t* base = RegistryBase();
    return Compose(layout->uninstallParentKey, {base, L"Uninstall"}) &&
           Compose(layout->uninstallKey, {base, L"Uninstall\\", settings.AppFolderName}) &&
           Compose(layout->runKey, {base, L"Run"});
}

bool PlanCommands(InstallLayout* layout)
{
    // Reads the uninstaller and manager paths, so PlanFiles must have filled them first.
    return QuotedCommand(layout->uninstaller, L"delpkg", layout->uninstallCommand) &&
           QuotedCommand(layout->manager, L"min", layout->startupCommand) &&
           QuotedCommand(layout->manager, nullptr, layout->launchCommand);
}

} // namespace

bool FileExists(const wchar_t* path)
{
    // True for a folder as well as a file.
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsPlainName(const wchar_t* name)
{
    // Refuses an empty name and one made only of dots and spaces: for ".." the leading run is 2
    // long and ends at the terminator. "a.b" passes, since its run is 0 long.
    if (name[0] == L'\0' || name[std::wcsspn(name, L". ")] == L'\0')
        return false;
    // Separators and colons could lead out of the intended folder, and a quote would break the
    // quoted commands.
    return std::wcspbrk(name, L"\\/:\"") == nullptr;
}

const wchar_t* RegistryBase()
{
    return g_bWow64 ? L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                    : L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
}

bool PlanInstallLayout(const SetupSettings& settings, InstallLayout* layout)
{
    // Cleared bytewise, so InstallLayout must stay plain data.
    std::memset(layout, 0, sizeof *layout);
    bool namesPlain = IsPlainName(settings.AppFolderName) && IsPlainName(settings.AppFileName) &&
                      IsPlainName(settings.AppName) && settings.InstallDir[0] != L'\0';
    bool planned = namesPlain && PlanFiles(settings, layout) && PlanRegistry(settings, layout) &&
                   PlanCommands(layout);
    // A step may fail after others have filled their fields, so the partial plan is wiped.
    if (!planned)
        std::memset(layout, 0, sizeof *layout);
    return planned;
}

bool MediaFile(const wchar_t* sourceFolder, const wchar_t* name, wchar_t* out)
{
    // No separator is added, so sourceFolder must end in a backslash; out needs room for MAX_PATH
    // characters.
    return ComposeInto(out, MAX_PATH, {sourceFolder, name});
}

bool ApplicationMediaFile(const wchar_t* sourceFolder, const wchar_t* name, wchar_t* out)
{
    return ComposeInto(out, MAX_PATH, {sourceFolder, kApplicationFolder, L"\\", name});
}

bool ApplicationMediaHas(const wchar_t* sourceFolder, const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    return ApplicationMediaFile(sourceFolder, name, path) && FileExists(path);
}

bool QuotedCommand(const wchar_t* program, const wchar_t* argument, wchar_t* out)
{
    // The quotes keep a path with spaces together as one word: C:\My App\setup.exe with delpkg
    // becomes "C:\My App\setup.exe" delpkg. A null or empty argument leaves just the quoted path.
    if (argument && argument[0] != L'\0')
        return ComposeInto(out, MAX_PATH, {L"\"", program, L"\" ", argument});
    return ComposeInto(out, MAX_PATH, {L"\"", program, L"\""});
}
