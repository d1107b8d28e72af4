#pragma once
// The install and uninstall engine: copies the manager from the setup media
// into the install folder, registers it with Windows, makes its shortcuts,
// starts it when asked, and removes it again. Each operation returns whether
// its run succeeded; failures that the user must know of are also shown in
// warning message boxes titled "Fail".
#include "SetupSettings.h"

// Both runs first close a running manager and fail, before they stop,
// replace or remove anything, while the installed manager still runs; an
// install also when the media lack the manager. An install that fails after
// that takes away what it made. A silent install shows no box of its own
// when it cannot start or the manager does not arrive.
BOOL InstallPackage(const wchar_t* sourceFolder, const SetupSettings& settings, BOOL silent);
BOOL UninstallPackage(const SetupSettings& settings);
BOOL CopyFilesAndRegister(const wchar_t* sourceFolder, const SetupSettings& settings);
BOOL RemoveFilesAndRegistry(const SetupSettings& settings);

// Marks the program as already seen by the Program Compatibility Assistant.
void MarkCompatibilityPersisted(const wchar_t* programPath);

// Starts commandLine (the program path quoted) at the normal priority class,
// shown or hidden, and waits for nothing. True when the process started.
BOOL RunProgram(const wchar_t* commandLine, BOOL show);

// What RunProgram creates its processes with: CreateProcessW, unless the
// tests put a recorder in its place. Returns the creator it replaced; null
// puts CreateProcessW back.
using ProcessCreator = decltype(&::CreateProcessW);
ProcessCreator ReplaceProcessCreator(ProcessCreator creator);

// Starts the installed manager without arguments. settings may be null: they
// are then read from "setup.ini" in sourceFolder.
BOOL LaunchApplication(const wchar_t* sourceFolder, const SetupSettings* settings, BOOL branded);

// An install without any window of its own; a failed one starts nothing.
BOOL SilentInstall(const wchar_t* sourceFolder, BOOL branded);
