// The machine-wide drive lock on Windows: a named mutex in the global
// namespace, so that the managers of all logon sessions share it. A mutex
// whose owner ended without releasing it is handed on as abandoned, which
// still gives the lock. The mutex belongs to the thread that took it, so
// threads of one process take turns as well.
#include <windows.h>

#include "machine_lock.h"
#include "windows_text.h"

namespace corvan {

namespace {

constexpr const char* kSystemLockName = "Global\\CORVAN_DriveAccess";

class NamedMutexLock final : public MachineLock {
public:
    NamedMutexLock(const std::string& name, unsigned waitMs)
        : mutex_(::CreateMutexW(nullptr, FALSE, WideFromUtf8(name).c_str())), wait_(waitMs) {}
    ~NamedMutexLock() override {
        if (mutex_) ::CloseHandle(mutex_);
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;

    bool acquire() override {
        if (!mutex_) return false;
        const DWORD result = ::WaitForSingleObject(mutex_, wait_);
        return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    void release() override { ::ReleaseMutex(mutex_); }

private:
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
