// The machine-wide drive lock on Windows: a named mutex in the global
// namespace, so that the managers of all logon sessions share it. A mutex
// whose owner ended without releasing it is handed on as abandoned, which
// still gives the lock. The mutex belongs to the thread that took it, so
// threads of one process take turns as well.
#include <windows.h>
#include <sddl.h>

#include <iostream>

#include "machine_lock.h"
#include "windows_text.h"

namespace corvan {

namespace {

constexpr const char* kSystemLockName = "Global\\CORVAN_DriveAccess";
// The system and the administrators may do anything with the mutex; every
// user who logged on may wait on it and release it, whoever made it.
constexpr const wchar_t* kSharedMutexSecurity = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;AU)";

// Makes the mutex `name` open to every user, or opens the one that exists.
// One that grants less than full access (made by an elevated manager, or
// with the default security of its maker) is opened for waiting alone,
// which is all the lock needs. Null with the system's error otherwise.
HANDLE OpenSharedMutex(const std::wstring& name) {
    SECURITY_ATTRIBUTES shared{sizeof shared, nullptr, FALSE};
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedMutexSecurity, SDDL_REVISION_1,
                                                           &shared.lpSecurityDescriptor, nullptr);
    HANDLE mutex = ::CreateMutexW(&shared, FALSE, name.c_str());
    if (!mutex && ::GetLastError() == ERROR_ACCESS_DENIED) mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    if (shared.lpSecurityDescriptor) ::LocalFree(shared.lpSecurityDescriptor);
    ::SetLastError(error);
    return mutex;
}

class NamedMutexLock final : public MachineLock {
public:
    NamedMutexLock(const std::string& name, unsigned waitMs)
        : name_(name), mutex_(OpenSharedMutex(WideFromUtf8(name))), wait_(waitMs) {
        if (!mutex_)
            std::cerr << "Drive lock: cannot open " << name_ << ": " << SystemErrorText(::GetLastError())
                      << "; the drives are left alone.\n";
    }
    ~NamedMutexLock() override {
        if (mutex_) ::CloseHandle(mutex_);
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;

    bool acquire() override {
        if (!mutex_) return false;
        const DWORD result = ::WaitForSingleObject(mutex_, wait_);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
        if (result == WAIT_TIMEOUT)
            std::cerr << "Drive lock: " << name_ << " is still taken after " << wait_
                      << " ms; the drives are left alone this time.\n";
        else
            std::cerr << "Drive lock: cannot wait for " << name_ << ": " << SystemErrorText(::GetLastError())
                      << "; the drives are left alone this time.\n";
        return false;
    }
    void release() override { ::ReleaseMutex(mutex_); }

private:
    std::string name_;
    HANDLE mutex_;
    DWORD wait_;
};

}  // namespace

std::unique_ptr<MachineLock> MakeSystemMachineLock() {
    return MakeNamedMutexMachineLock(kSystemLockName, kMachineLockWaitMs);
}

std::unique_ptr<MachineLock> MakeNamedMutexMachineLock(const std::string& name, unsigned waitMs) {
    return std::make_unique<NamedMutexLock>(name, waitMs);
}

}  // namespace corvan
