// Stands in for the service installer: records its argument and the first
// two bytes of the manager's program file beside it
// ("MZ" for a program, other text for a planted old file, "none" when it is
// absent), which tells whether it ran before or after the manager was copied.
#include "StandInLog.h"

#include <string>

namespace {

std::wstring ManagerBesideMe()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"none";
    std::wstring manager(path);
    manager = manager.substr(0, manager.rfind(L'\\') + 1) + L"CORVANRaidSetup.exe";
    HANDLE file = CreateFileW(manager.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"none";
    char head[2] = {};
    DWORD read = 0;
    ReadFile(file, head, 2, &read, nullptr);
    CloseHandle(file);
    return read == 2 ? std::wstring{static_cast<wchar_t>(head[0]), static_cast<wchar_t>(head[1])} : L"none";
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    AppendStandInLog(L"service|" + StandInParameters() + L"|" + ManagerBesideMe());
    return 0;
}
