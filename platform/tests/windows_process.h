// Starting the helper program corvan_second_start (beside the test program)
// for the Windows tests, and what the tests need from the system besides.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "windows_text.h"

namespace corvan::test {

// Whether these tests run under Wine rather than on a Windows machine.
inline bool RunsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline std::wstring HelperPath() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"corvan_second_start.exe";
}

// A running helper; its stdout is readable through `output`.
struct Helper {
    PROCESS_INFORMATION process{};
    HANDLE output = nullptr;

    Helper() = default;
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        if (process.hProcess) {
            ::TerminateProcess(process.hProcess, 99);
            ::WaitForSingleObject(process.hProcess, 5000);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
        if (output) ::CloseHandle(output);
    }

    // The exit code once it ended; STILL_ACTIVE when it didn't within 30 s.
    DWORD exitCode() {
        DWORD code = STILL_ACTIVE;
        if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    void kill() {
        ::TerminateProcess(process.hProcess, 9);
        ::WaitForSingleObject(process.hProcess, 30000);
    }
    // One character of its output; 0 when there is none.
    char readCharacter() {
        char c = 0;
        DWORD read = 0;
        return ::ReadFile(output, &c, 1, &read, nullptr) && read == 1 ? c : 0;
    }
};

// Starts the helper with `args` (none may hold a double quotation mark).
inline bool StartHelper(Helper& helper, const std::vector<std::string>& args) {
    std::wstring command = L"\"" + HelperPath() + L"\"";
    for (const std::string& arg : args) command += L" \"" + WideFromUtf8(arg) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childEnd = nullptr;
    if (!::CreatePipe(&helper.output, &childEnd, &inherit, 0)) return false;
    ::SetHandleInformation(helper.output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = childEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &helper.process);
    ::CloseHandle(childEnd);
    return started != 0;
}

inline DWORD RunHelper(const std::vector<std::string>& args) {
    Helper helper;
    return StartHelper(helper, args) ? helper.exitCode() : STILL_ACTIVE;
}

}  // namespace corvan::test
