// Instance control on Windows: a named mutex per logon session, the
// manager's top-level window found by class and title, and the taskbar
// window. CreateMutex opens an existing mutex instead of failing, so one
// call both takes the name and tells whether another instance has it.
#include <windows.h>

#include <mutex>
#include <vector>

#include "instance.h"

namespace corvan {

namespace {

std::mutex g_instanceMutex;
std::vector<HANDLE> g_instanceHandles;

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
    const HWND window = ::FindWindowA("QWidget", title);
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

struct ActivationListener::Impl {};

ActivationListener::ActivationListener(const char*, Handler) : impl_(std::make_unique<Impl>()) {}
ActivationListener::~ActivationListener() = default;
bool ActivationListener::listening() const { return true; }

}  // namespace corvan
