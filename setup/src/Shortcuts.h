#pragma once
// Shell links to the installed manager and uninstaller: on the installing
// user's desktop and in a subfolder of the all-users Start-menu programs.
#include <windows.h>

BOOL CreateDesktopShortcut(const wchar_t* targetPath, const wchar_t* linkName);
BOOL DeleteDesktopShortcut(const wchar_t* linkName);
// arguments may be null (none).
BOOL CreateProgramsShortcut(const wchar_t* subfolderName, const wchar_t* targetPath, const wchar_t* linkName,
                            const wchar_t* arguments);
// removeFolder also removes the subfolder, which succeeds only when it is empty.
BOOL DeleteProgramsShortcut(const wchar_t* subfolderName, const wchar_t* linkName, BOOL removeFolder);
