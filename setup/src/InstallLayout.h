#pragma once
// Every path, registry key and command line that one install or uninstall
// run touches, formed up front from the settings so that a run either has
// them all, each whole and inside the install folder, or does nothing.
#include "SetupSettings.h"

// Fixed names of the setup media and of the install folder.
extern const wchar_t kSetupProgramFile[];    // "setup.exe"
extern const wchar_t kSettingsFile[];        // "setup.ini"
extern const wchar_t kApplicationFolder[];   // "Application"
extern const wchar_t kUninstallFolder[];     // "Uninstall"
extern const wchar_t kRuntimeLibraryFile[];  // a run-time library for the manager, when the media carry one
extern const wchar_t kServiceInstallerFile[];
extern const wchar_t kBrandingPictureFile[];
extern const wchar_t kAboutPictureFile[];
extern const wchar_t kTimeStampFile[];

constexpr size_t kRegistryPathChars = 1024;

struct InstallLayout {
    wchar_t installDir[MAX_PATH];
    wchar_t uninstallDir[MAX_PATH];
    wchar_t manager[MAX_PATH];
    wchar_t uninstaller[MAX_PATH];
    wchar_t runtimeLibrary[MAX_PATH];
    wchar_t serviceInstaller[MAX_PATH];
    wchar_t brandingPicture[MAX_PATH];
    wchar_t aboutPicture[MAX_PATH];
    wchar_t timeStampFile[MAX_PATH];
    wchar_t uninstallParentKey[kRegistryPathChars];
    wchar_t uninstallKey[kRegistryPathChars];
    wchar_t runKey[kRegistryPathChars];
    // The quoted uninstaller followed by "delpkg".
    wchar_t uninstallCommand[MAX_PATH];
    // The quoted manager followed by "min".
    wchar_t startupCommand[MAX_PATH];
    // The quoted manager alone.
    wchar_t launchCommand[MAX_PATH];
};

// True when a file or folder of that path exists.
bool FileExists(const wchar_t* path);

// True when name can stand as one file, folder or key name: not empty, not
// only dots and blanks, and without "\", "/", ":" or a double quotation mark.
bool IsPlainName(const wchar_t* name);

// The HKLM base under which the uninstall entry and the start-up value live.
const wchar_t* RegistryBase();

// Forms the layout from the settings. False (and nothing usable) when
// AppFolderName, AppFileName or AppName is not a plain name, InstallDir is
// empty, or anything would not fit its buffer.
bool PlanInstallLayout(const SetupSettings& settings, InstallLayout* layout);

// A file of the setup media: beside the setup program, or in its
// "Application" folder. False when the path would not fit.
bool MediaFile(const wchar_t* sourceFolder, const wchar_t* name, wchar_t* out);
bool ApplicationMediaFile(const wchar_t* sourceFolder, const wchar_t* name, wchar_t* out);
// Whether the media's "Application" folder holds the file `name`.
bool ApplicationMediaHas(const wchar_t* sourceFolder, const wchar_t* name);

// The quoted program path, a blank and the argument (none when argument is
// null or empty). False when it would not fit MAX_PATH characters.
bool QuotedCommand(const wchar_t* program, const wchar_t* argument, wchar_t* out);
