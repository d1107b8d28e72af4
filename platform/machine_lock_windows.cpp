// The machine-wide drive lock on Windows: a named mutex in the global
// namespace, so that the managers of all logon sessions share it. A mutex
// whose owner ended without releasing it is handed on as abandoned, which
// still gives the lock.
#include <windows.h>

#include "machine_lock.h"

namespace corvan {

namespace {

class NamedMutexLock final : public MachineLock {
public:
    NamedMutexLock() : mutex_(::CreateMutexW(nullptr, FALSE, L"Global\\CORVAN_DriveAccess")) {}
    ~NamedMutexLock() override {
        if (mutex_) ::CloseHandle(mutex_);
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;

    bool acquire() override {
        if (!mutex_) return false;
        const DWORD result = ::WaitForSingleObject(mutex_, kMachineLockWaitMs);
        return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    void release() override { ::ReleaseMutex(mutex_); }

private:
    HANDLE mutex_;
};

}  // namespace

std::unique_ptr<MachineLock> MakeSystemMachineLock() { return std::make_unique<NamedMutexLock>(); }

}  // namespace corvan
