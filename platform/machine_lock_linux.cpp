// The machine-wide drive lock on Linux: flock on a file that every user of
// the drives can open. Threads of this process queue on a mutex first, since
// flock does not tell them apart.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "machine_lock.h"

namespace corvan {

namespace {

constexpr const char* kLockName = "corvan-drives.lock";
constexpr const char* kLockDirectories[] = {"/run/lock", "/var/lock", "/tmp"};
constexpr auto kRetryInterval = std::chrono::milliseconds(10);

// Opens the lock file for reading, which is all flock needs, so that a file
// that another user created serves as well. It is created readable by all;
// an existing one is opened without O_CREAT, which a sticky directory
// refuses for another user's file.
int OpenLockFile(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) ::fchmod(fd, 0644);  // whatever the umask
            if (fd < 0 && errno == EEXIST) continue;  // another one created it just now
        }
        if (fd < 0) return -1;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
        ::close(fd);
        return -1;
    }
    return -1;
}

// Whether the locked descriptor is still the file at `path`: one that was
// removed and made anew would let another program lock the new one.
bool StillAtPath(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

class FileMachineLock final : public MachineLock {
public:
    FileMachineLock(std::vector<std::string> candidates, unsigned waitMs)
        : candidates_(std::move(candidates)), wait_(waitMs) {}

    bool acquire() override {
        const auto deadline = std::chrono::steady_clock::now() + wait_;
        if (!inProcess_.try_lock_until(deadline)) return false;
        fd_ = lockFileUntil(deadline);
        if (fd_ >= 0) return true;
        inProcess_.unlock();
        return false;
    }

    void release() override {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
        inProcess_.unlock();
    }

private:
    int openFirstCandidate(std::string& path) const {
        for (const std::string& candidate : candidates_) {
            const int fd = OpenLockFile(candidate);
            if (fd >= 0) {
                path = candidate;
                return fd;
            }
        }
        return -1;
    }

    int lockFileUntil(std::chrono::steady_clock::time_point deadline) const {
        for (;;) {
            std::string path;
            const int fd = openFirstCandidate(path);
            if (fd < 0) return -1;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                if (StillAtPath(fd, path)) return fd;
            } else if (errno != EWOULDBLOCK && errno != EINTR) {
                ::close(fd);
                return -1;
            }
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(kRetryInterval);
        }
    }

    std::vector<std::string> candidates_;
    std::chrono::milliseconds wait_;
    std::timed_mutex inProcess_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<MachineLock> MakeSystemMachineLock() {
    std::vector<std::string> candidates;
    for (const char* dir : kLockDirectories) candidates.push_back(std::string(dir) + "/" + kLockName);
    return std::make_unique<FileMachineLock>(std::move(candidates), kMachineLockWaitMs);
}

std::unique_ptr<MachineLock> MakeFileMachineLock(const std::string& path, unsigned waitMs) {
    return std::make_unique<FileMachineLock>(std::vector<std::string>{path}, waitMs);
}

}  // namespace corvan
