#include "StandInLog.h"

#include <shellapi.h>

std::wstring StandInParameters()
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring joined;
    // Index 0 is the program name; if parsing fails, args is null and the result stays empty.
    for (int i = 1; args && i < count; ++i) {
        if (i > 1)
            joined += L' ';
        // Parsing has removed the quotes, so --window "A B" becomes --window A B.
        joined += args[i];
    }
    if (args)
        LocalFree(args);
    return joined;
}

void AppendStandInLog(const std::wstring& fields)
{
    wchar_t logPath[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"STANDIN_LOG", logPath, MAX_PATH);
    // A value too long for the buffer returns the size needed, not a copied length.
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring line = fields + L"\r\n";
    // Passing the length explicitly keeps a terminating null out of the log.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    // Several stand-ins may write at once: each line goes out in one append.
    HANDLE file = CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}
