// Instance control on Windows: a named mutex per logon session, the
// manager's top-level window found by class and title, and the taskbar
// window. CreateMutex opens an existing mutex instead of failing, so one
// call both takes the name and tells whether another instance has it.
#include <windows.h>

#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "instance.h"
#include "windows_text.h"

namespace corvan {

namespace {

std::mutex g_instanceMutex;
std::vector<HANDLE> g_instanceHandles;

// Qt 6 names the classes of its top-level windows "Qt<version>QWindow"
// followed by a kind ("Icon", "ToolSaveBits", ...), so the manager's window
// is the one with its title among the classes of that pattern; a window of
// another program with the same title is left alone.
bool IsQtWindowClass(const std::wstring& name) {
    return name.rfind(L"Qt", 0) == 0 && name.find(L"QWindow") != std::wstring::npos;
}

// FindWindowEx compares the title itself; asking each window for its text
// would wait for every hung program on the desktop.
HWND FindManagerWindow(const char* title) {
    const std::wstring wideTitle = WideFromUtf8(title);
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, nullptr, wideTitle.c_str()));) {
        wchar_t className[256] = {};
        ::GetClassNameW(window, className, static_cast<int>(std::size(className)));
        if (IsQtWindowClass(className)) return window;
    }
    return nullptr;
}

}  // namespace

bool CreateSingleInstanceMutex(const char* name) {
    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
    if (!mutex) return ::GetLastError() != ERROR_ACCESS_DENIED;  // held by another user's manager
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    std::lock_guard guard(g_instanceMutex);
    g_instanceHandles.push_back(mutex);
    return true;
}

void CloseSingleInstanceMutex() {
    std::lock_guard guard(g_instanceMutex);
    for (HANDLE mutex : g_instanceHandles) ::CloseHandle(mutex);
    g_instanceHandles.clear();
}

void ActivateRunningInstance(const char* title, int waitMs) {
    const HWND window = FindManagerWindow(title);
    if (!window) return;
    // Like SendMessage, but a hung manager does not hang this start too.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, kShowManagerMessage, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                          static_cast<UINT>(waitMs), &result);
}

bool IsShowManagerMessage(const void* nativeMessage) {
    return static_cast<const MSG*>(nativeMessage)->message == kShowManagerMessage;
}

bool IsTaskbarPresent() { return ::FindWindowA("Shell_TrayWnd", nullptr) != nullptr; }

void SetTaskbarProbe(TaskbarProbe) {}  // the taskbar window answers for itself

void PrepareDesktopSession() {}  // the taskbar needs no message bus

struct ActivationListener::Impl {};

ActivationListener::ActivationListener(const char*, Handler) : impl_(std::make_unique<Impl>()) {}
ActivationListener::~ActivationListener() = default;
bool ActivationListener::listening() const { return true; }

}  // namespace corvan
