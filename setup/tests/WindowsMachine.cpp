/*
 * Reads and changes the machine's registry and shell links, and runs programs while answering
 * their message boxes. The registry functions open keys through RegistryKey or close them
 * themselves, and report a missing key as an empty result. RunAndAnswer ties the process part
 * together: it starts the program with StartProcess, then alternates short waits with
 * AnswerMessageBoxes until the program ends or the time is up. Dialogs are found by enumerating
 * the top-level windows and sorting message boxes from other dialogs.
 */
#include "WindowsMachine.h"

#include <objbase.h>
#include <algorithm>
#include <cstdio>
#include <shlobj.h>

namespace {

// Owns an open registry key for the length of a scope. A failed open is not reported apart: get()
// returns null, which callers must check before use.
class RegistryKey {
public:
    RegistryKey(HKEY root, const std::wstring& key, REGSAM access)
    {
        if (RegOpenKeyExW(root, key.c_str(), 0, access, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~RegistryKey()
    {
        if (key_)
            RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Asks for type and size first, then for the data. A missing key, a missing value and a value of
// another type all give nullopt.
std::optional<std::vector<BYTE>> ReadRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name,
                                                   REGSAM view, DWORD expectedType)
{
    RegistryKey opened(root, key, KEY_READ | view);
    if (!opened.get())
        return std::nullopt;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != expectedType)
        return std::nullopt;
    // The registry may hold a string without its terminator. The extra zeroed character ends it in
    // any case: "ab" stored in 4 bytes gets a buffer of 6.
    std::vector<BYTE> data(bytes + sizeof(wchar_t), 0);
    // bytes still holds the size from the first query, so a value that has grown in between fails
    // here instead of overrunning the buffer.
    if (RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

// Keeps COM initialised on this thread for a scope. Declare it before interface pointers are
// obtained and release them before the scope ends, since they must not outlive CoUninitialize.
struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

// Carries the process to look for into the window enumeration and the dialogs found back out of
// it.
struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> dialogs;
};

// Called by EnumWindows for each top-level window; context points to the caller's ProcessWindows,
// which is valid because EnumWindows returns only after the last call.
BOOL CALLBACK CollectDialog(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<ProcessWindows*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    // "#32770" is the system's window class for dialogs, and message boxes have it as well, so
    // callers tell them apart with IsMessageBox.
    if (owner == search->processId && std::wstring(className) == L"#32770" && IsWindowVisible(window))
        search->dialogs.push_back(window);
    // FALSE would stop the enumeration at this window.
    return TRUE;
}

// The text of a message box lies in its static control 0xFFFF.
constexpr int kMessageBoxText = 0xFFFF;

bool IsMessageBox(HWND dialog)
{
    return GetDlgItem(dialog, kMessageBoxText) != nullptr;
}

std::vector<HWND> ProcessDialogs(DWORD processId)
{
    ProcessWindows search{processId, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.dialogs;
}

} // namespace

// Makes one pass over the boxes open now and does not wait, so callers repeat it. A box stays open
// until its program handles the posted answer; answered keeps it from being recorded again by the
// next pass.
void AnswerMessageBoxes(DWORD processId, std::vector<MessageBoxSeen>& seen, std::vector<HWND>& answered)
{
    for (HWND dialog : ProcessDialogs(processId)) {
        if (!IsMessageBox(dialog) || std::find(answered.begin(), answered.end(), dialog) != answered.end())
            continue;
        wchar_t title[256] = {};
        wchar_t text[1024] = {};
        GetWindowTextW(dialog, title, 256);
        GetDlgItemTextW(dialog, kMessageBoxText, text, 1024);
        seen.push_back({title, text});
        answered.push_back(dialog);
        // Posting returns at once, even when the program is busy. IDOK with a zero high word is
        // the same as a click on OK.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
}

HWND FindProcessDialog(DWORD processId)
{
    for (HWND dialog : ProcessDialogs(processId))
        if (!IsMessageBox(dialog))
            return dialog;
    return nullptr;
}

std::optional<std::wstring> ReadRegistryString(HKEY root, const std::wstring& key, const std::wstring& name,
                                               REGSAM view)
{
    auto data = ReadRegistryValue(root, key, name, view, REG_SZ);
    if (!data)
        return std::nullopt;
    // The string ends at the first zero, which ReadRegistryValue guarantees.
    return std::wstring(reinterpret_cast<const wchar_t*>(data->data()));
}

std::optional<DWORD> ReadRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view)
{
    auto data = ReadRegistryValue(root, key, name, view, REG_DWORD);
    if (!data)
        return std::nullopt;
    return *reinterpret_cast<const DWORD*>(data->data());
}

bool RegistryKeyExists(HKEY root, const std::wstring& key, REGSAM view)
{
    RegistryKey opened(root, key, KEY_READ | view);
    // A key that exists but may not be read counts as missing too.
    return opened.get() != nullptr;
}

// Names that enumerate(key, index, buffer, length) yields until it fails.
template <class Enumerate>
std::vector<std::wstring> EnumerateNames(HKEY root, const std::wstring& key, REGSAM view, Enumerate enumerate)
{
    std::vector<std::wstring> names;
    RegistryKey opened(root, key, KEY_READ | view);
    wchar_t name[1024];
    // A key that did not open skips the loop and gives an empty list.
    for (DWORD i = 0; opened.get(); ++i) {
        // The call overwrites length with the length of the name found, so the full size is set
        // again for each name.
        DWORD length = 1024;
        // The end of the list arrives as an error code too, so no separate check is needed for it.
        if (enumerate(opened.get(), i, name, &length) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    return names;
}

std::vector<std::wstring> RegistrySubkeys(HKEY root, const std::wstring& key, REGSAM view)
{
    return EnumerateNames(root, key, view, [](HKEY opened, DWORD i, wchar_t* name, DWORD* length) {
        return RegEnumKeyExW(opened, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::wstring> RegistryValueNames(HKEY root, const std::wstring& key, REGSAM view)
{
    return EnumerateNames(root, key, view, [](HKEY opened, DWORD i, wchar_t* name, DWORD* length) {
        return RegEnumValueW(opened, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

void DeleteRegistryTree(HKEY root, const std::wstring& key, REGSAM view)
{
    // The names are all collected before the first deletion, because deleting while enumerating by
    // index would shift the indexes and skip keys. Subkeys go first since RegDeleteKeyExW refuses
    // a key that still has some.
    for (const std::wstring& subkey : RegistrySubkeys(root, key, view))
        DeleteRegistryTree(root, key + L"\\" + subkey, view);
    RegDeleteKeyExW(root, key.c_str(), view, 0);
}

void DeleteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view)
{
    RegistryKey opened(root, key, KEY_SET_VALUE | view);
    if (opened.get())
        RegDeleteValueW(opened.get(), name.c_str());
}

void CreateRegistryKey(HKEY root, const std::wstring& key, REGSAM view)
{
    HKEY created = nullptr;
    // An existing key is just opened and keeps its values.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_READ | view, nullptr, &created, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(created);
}

void WriteRegistryString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& data,
                         REGSAM view)
{
    HKEY created = nullptr;
    // The key is created when it is missing, so callers need no CreateRegistryKey first.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &created, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The size counts bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
    RegSetValueExW(created, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(created);
}

// Gives nullopt when the file is missing or any step of loading and reading it fails, so a result
// always has both target and arguments.
std::optional<ShellLink> ReadShellLink(const std::wstring& linkFile)
{
    if (GetFileAttributesW(linkFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    ComScope com;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return std::nullopt;
    IPersistFile* file = nullptr;
    std::optional<ShellLink> result;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t target[MAX_PATH] = {};
        wchar_t arguments[MAX_PATH] = {};
        // Load has to come first, as the link object is empty until then. SLGP_RAWPATH returns the
        // target as stored, with environment variables unexpanded.
        if (SUCCEEDED(file->Load(linkFile.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(link->GetArguments(arguments, MAX_PATH)))
            result = ShellLink{target, arguments};
        file->Release();
    }
    // Runs before com is destroyed, as the interface must be released while COM is still
    // initialised.
    link->Release();
    return result;
}

void WriteShellLink(const std::wstring& linkFile, const std::wstring& target)
{
    ComScope com;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return;
    IPersistFile* file = nullptr;
    // The target is set on the object in memory; the file appears only with Save below.
    link->SetPath(target.c_str());
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        file->Save(linkFile.c_str(), TRUE);
        file->Release();
    }
    link->Release();
}

std::wstring SpecialFolderPath(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

HANDLE StartProcess(const std::wstring& program, const std::wstring& parameters)
{
    // The quotes keep a path with spaces in one piece, as in "C:\My Media\setup.exe" s.
    std::wstring commandLine = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Wine on a loaded machine now and then refuses a start that succeeds a
    // moment later; a program that cannot start at all still fails.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // With no separate application name, the program is taken from the command line.
        // CreateProcessW may write into that buffer, so it gets the string's own data and not a
        // constant.
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process)) {
            // Only the process handle goes to the caller; the thread's would leak.
            CloseHandle(process.hThread);
            return process.hProcess;
        }
        std::fprintf(stderr, "could not start %ls (attempt %d, error %lu)\n", program.c_str(), attempt,
                     GetLastError());
        Sleep(500);
    }
    return nullptr;
}

// When the program does not start, the result keeps its defaults: finished is false and exitCode
// is STILL_ACTIVE.
SetupRunResult RunAndAnswer(const std::wstring& program, const std::wstring& parameters, DWORD timeoutMs)
{
    SetupRunResult result;
    HANDLE process = StartProcess(program, parameters);
    if (!process)
        return result;
    DWORD processId = GetProcessId(process);
    std::vector<HWND> answered;
    // Counts rounds of up to 100 ms, so 15000 allows 150 rounds; time spent on answering boxes
    // comes on top.
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) {
            result.finished = true;
            break;
        }
        AnswerMessageBoxes(processId, result.messageBoxes, answered);
    }
    // TerminateProcess does not wait for the end, so the exit code read next may still be
    // STILL_ACTIVE. Rely on finished to recognise a timeout.
    if (!result.finished)
        TerminateProcess(process, 99);
    GetExitCodeProcess(process, &result.exitCode);
    CloseHandle(process);
    return result;
}
