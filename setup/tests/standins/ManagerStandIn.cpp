// Stands in for the manager: records how it was started and, when started
// with "--window TITLE", keeps a top-level window of that title open until it
// is asked to close (or a minute has passed). With "--hung-window TITLE" the
// window stops answering messages, like a hung manager, for 30 seconds; with
// "--slow-window TITLE" it takes 3 seconds to close, like a manager that
// finishes its work first.
#include "StandInLog.h"

#include <string>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 60000;
constexpr DWORD kHungMs = 30000;
constexpr DWORD kSlowCloseMs = 3000;
const wchar_t kWindowOption[] = L"--window ";
const wchar_t kHungWindowOption[] = L"--hung-window ";
const wchar_t kSlowWindowOption[] = L"--slow-window ";

bool g_slowClose = false;

LRESULT CALLBACK StandInWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        if (g_slowClose)
            Sleep(kSlowCloseMs);
        AppendStandInLog(L"manager-closed");
        DestroyWindow(window);
        return 0;
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int RunWindow(HINSTANCE instance, const std::wstring& title, bool hung)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = StandInWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"ManagerStandIn";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    SetTimer(window, kLifetimeTimer, kLifetimeMs, nullptr);
    AppendStandInLog(L"manager-window|" + title);
    if (hung) {
        Sleep(kHungMs);
        return 0;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    std::wstring parameters = StandInParameters();
    AppendStandInLog(L"manager|" + parameters);
    for (const wchar_t* option : {kWindowOption, kHungWindowOption, kSlowWindowOption}) {
        std::wstring prefix = option;
        if (parameters.rfind(prefix, 0) != 0)
            continue;
        g_slowClose = option == kSlowWindowOption;
        return RunWindow(instance, parameters.substr(prefix.size()), option == kHungWindowOption);
    }
    return 0;
}
