// Lockers for the recursive access lock, the record lock and the flags'
// reader-writer locks that also tell ThreadSanitizer about the ordering
// they give: their lock and unlock live in Debian's uninstrumented Qt
// library, so without these notes every access under them would look like
// a race. (QMutex carries such notes in its own inline code.) In other
// builds the notes are empty.
#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QWaitCondition>
#include <QtCore/qtsan_impl.h>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void noteAcquired(const void* lock) { __tsan_acquire(const_cast<void*>(lock)); }
inline void noteReleasing(const void* lock) { __tsan_release(const_cast<void*>(lock)); }
#else
inline void noteAcquired(const void*) {}
inline void noteReleasing(const void*) {}
#endif

template <typename Lock>
class SyncLocker {
public:
    explicit SyncLocker(Lock& lock) : m_lock(lock) {
        m_lock.lock();
        noteAcquired(&m_lock);
    }
    ~SyncLocker() {
        noteReleasing(&m_lock);
        m_lock.unlock();
    }
    SyncLocker(const SyncLocker&) = delete;
    SyncLocker& operator=(const SyncLocker&) = delete;

    Lock& lock() { return m_lock; }

private:
    Lock& m_lock;
};

using AccessLocker = SyncLocker<QRecursiveMutex>;
using RecordLocker = SyncLocker<QMutex>;

// A reader-writer lock taken for reading or for writing.
class FlagLocker {
public:
    FlagLocker(QReadWriteLock& lock, bool write) : m_lock(lock) {
        write ? m_lock.lockForWrite() : m_lock.lockForRead();
        noteAcquired(&m_lock);
    }
    ~FlagLocker() {
        noteReleasing(&m_lock);
        m_lock.unlock();
    }
    FlagLocker(const FlagLocker&) = delete;
    FlagLocker& operator=(const FlagLocker&) = delete;

private:
    QReadWriteLock& m_lock;
};

// Waits on `condition` with `mutex` (locked) until woken or `deadline`; the
// wait lets the mutex go and takes it again inside the Qt library.
inline void waitOn(QWaitCondition& condition, QMutex& mutex, QDeadlineTimer deadline) {
    QtTsan::mutexPreUnlock(&mutex, 0u);
    QtTsan::mutexPostUnlock(&mutex, 0u);
    condition.wait(&mutex, deadline);
    QtTsan::mutexPreLock(&mutex, 0u);
    QtTsan::mutexPostLock(&mutex, 0u, 0);
}
