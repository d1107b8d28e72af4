// The machine-wide drive lock.
//
// Two managers (one per logon session) reach the same drives. If their
// exchanges interleaved, one's guarded exchange could save the other's frame
// as the command sector's content and later "restore" it onto the disk, and
// a scan could clear the ids that the other one just gave. So every library
// operation that writes to drives runs under one lock for the whole machine.
//
// The library stays free of operating-system calls: the program installs the
// lock (platform/machine_lock.h has the one for this system). Without one,
// the guard takes nothing and always holds.
#pragma once

namespace corvan {

class MachineLock {
public:
    virtual ~MachineLock() = default;
    // Waits for the lock; false when it could not be had.
    virtual bool acquire() = 0;
    virtual void release() = 0;
};

// The lock the library uses; null for none. The lock must outlive every
// library call; install it before the first one.
void SetMachineLock(MachineLock* lock);

// Holds the machine lock for its lifetime. Guards nest within a thread: only
// the outermost one acquires, so an operation that calls another takes the
// lock once and keeps it throughout.
class DriveLock {
public:
    DriveLock();
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    // False when the lock could not be had: the operation must not touch a drive.
    bool held() const { return held_; }

private:
    bool held_;
};

}  // namespace corvan
