#pragma once
// What the end-to-end tests read back from the machine after a setup run:
// registry values in a chosen view, shell links, special folders; and the
// run of the setup program itself with its message boxes answered.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// A registry value read from HKLM or HKCU in the 64-bit or 32-bit view.
std::optional<std::wstring> ReadRegistryString(HKEY root, const std::wstring& key, const std::wstring& name,
                                               REGSAM view = KEY_WOW64_64KEY);
std::optional<DWORD> ReadRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name,
                                       REGSAM view = KEY_WOW64_64KEY);
bool RegistryKeyExists(HKEY root, const std::wstring& key, REGSAM view = KEY_WOW64_64KEY);
std::vector<std::wstring> RegistrySubkeys(HKEY root, const std::wstring& key, REGSAM view = KEY_WOW64_64KEY);
std::vector<std::wstring> RegistryValueNames(HKEY root, const std::wstring& key, REGSAM view = KEY_WOW64_64KEY);
void DeleteRegistryTree(HKEY root, const std::wstring& key, REGSAM view = KEY_WOW64_64KEY);
void DeleteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name,
                         REGSAM view = KEY_WOW64_64KEY);
void CreateRegistryKey(HKEY root, const std::wstring& key, REGSAM view = KEY_WOW64_64KEY);
void WriteRegistryString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& data,
                         REGSAM view = KEY_WOW64_64KEY);

struct ShellLink {
    std::wstring target;
    std::wstring arguments;
};
std::optional<ShellLink> ReadShellLink(const std::wstring& linkFile);
void WriteShellLink(const std::wstring& linkFile, const std::wstring& target);

std::wstring SpecialFolderPath(int csidl);

struct MessageBoxSeen {
    std::wstring title;
    std::wstring text;
};

struct SetupRunResult {
    DWORD exitCode = STILL_ACTIVE;
    bool finished = false;
    std::vector<MessageBoxSeen> messageBoxes;
};

// Answers the message boxes that the process shows with OK and records
// them; answered holds those answered before.
void AnswerMessageBoxes(DWORD processId, std::vector<MessageBoxSeen>& seen, std::vector<HWND>& answered);

// The visible dialog of the process that is not a message box, or null.
HWND FindProcessDialog(DWORD processId);

// Runs program with parameters, answers every message box it shows with OK,
// and waits for it to end (at most timeoutMs).
SetupRunResult RunAndAnswer(const std::wstring& program, const std::wstring& parameters, DWORD timeoutMs);

// Starts a program without waiting; the caller owns the process handle.
HANDLE StartProcess(const std::wstring& program, const std::wstring& parameters);
