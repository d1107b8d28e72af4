#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "environment.h"
#include "windows_text.h"

namespace corvan {

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wideName = WideFromUtf8(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (length < value.size()) return Utf8FromWide(std::wstring_view(value.data(), length));
        value.resize(length);  // the size it needs, its terminating zero included
    }
}

// The process's own variables, which GetEnvironmentVariableW reads and
// started programs inherit, and the C run-time's copies, which getenv reads.
void SetEnvironmentValue(const char* name, const char* value) {
    const std::wstring wideName = WideFromUtf8(name);
    const std::wstring wideValue = value ? WideFromUtf8(value) : std::wstring();
    ::_wputenv_s(wideName.c_str(), wideValue.c_str());  // an empty value removes it
    ::SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr);
}

// main's argv holds the arguments in the system's code page, which loses
// every letter that the code page lacks: they are read anew from the wide
// command line.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace corvan
