#pragma once
// The settings of one setup run, read from "setup.ini" beside the setup
// program, the platform checks that steer folder and registry choices, and
// the process-wide flags that the start-up sets once.
#include <windows.h>

struct SetupSettings {
    wchar_t InstallDir[MAX_PATH];
    wchar_t AppFileName[MAX_PATH];
    wchar_t AppName[MAX_PATH];
    wchar_t CompanyName[MAX_PATH];
    wchar_t AppFolderName[MAX_PATH];
    wchar_t Version[MAX_PATH];
    int LaunchAppInSilentMode;
};

// Set once by the start-up before any settings are read.
extern BOOL g_bWow64;
extern BOOL g_bWindowsNT6;
extern BOOL g_bGermanFolders;
extern BOOL g_bBranded;

BOOL IsWow64();
BOOL IsWindowsNT6();
// The rule of IsWindowsNT6 applied to a reported version.
BOOL IsWindowsNT6Version(const OSVERSIONINFOW& version);

// Writes the path up to and including its last backslash into out (MAX_PATH
// characters); empty when the path holds no backslash.
void DirectoryOfPath(const wchar_t* path, wchar_t* out);

// "Program Files", "Program Files (x86)", "Programme" or "Programme (x86)".
const wchar_t* ProgramsFolderWord(BOOL germanFolders, BOOL wow64);

// Fills settings from "setup.ini" in sourceFolder (which ends in a
// backslash), reading the branded or the plain customised section, and forms
// InstallDir. Cannot fail: a missing file gives the defaults. An install
// folder that would not fit its buffer is left empty rather than cut.
void ReadSetupIni(const wchar_t* sourceFolder, SetupSettings* settings, BOOL branded);

// The customised section that the branded flag selects.
const wchar_t* CustomisedSection(BOOL branded);
