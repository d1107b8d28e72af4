// File services on Linux: fsync of the file and of its directory, flock,
// and the inode with its modification time.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"

namespace corvan {

namespace fs = std::filesystem;

namespace {

// Syncing a file does not secure its name: the entry lives in the directory, so a created, renamed
// or removed name needs this sync as well.
bool SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Makes `dir` with its missing parents, each synced into its parent.
void MakeFolderDurably(const fs::path& dir) {
    std::error_code ec;
    // Collected before anything is made, deepest first: for a/b/c where only a exists it holds
    // a/b/c and a/b, so that a/b and then a are synced below.
    std::vector<fs::path> missing;
    for (fs::path at = dir; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
        missing.push_back(at);
        // The root is its own parent, so the walk would not end there by itself.
        if (at == at.parent_path()) break;
    }
    fs::create_directories(dir, ec);
    // A relative name of one part has no parent path; its entry is in the current directory.
    for (const fs::path& made : missing) SyncDirectory(made.has_parent_path() ? made.parent_path().string() : ".");
}

bool WriteAllAndSync(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // A short write skips the sync and counts as failure; the close on the next line comes first
    // in its condition so that the descriptor is released either way.
    const bool ok = done == content.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

fs::path PathFromUtf8(const std::string& text) { return fs::path(text); }

std::string Utf8FromPath(const fs::path& path) { return path.string(); }

bool ReplaceFileDurably(const std::string& dir, const std::string& name, const std::string& content) {
    MakeFolderDurably(dir);
    const std::string target = (fs::path(dir) / name).string();
    const std::string temp = target + kReplacementSuffix;
    // The content must be on disk before the rename puts it under the real name, or a power loss
    // could leave that name with incomplete content.
    if (!WriteAllAndSync(temp, content) || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    // The new file is already in place here, so false means only that its name may not survive a
    // power loss.
    return SyncDirectory(dir);
}

bool RemoveFileDurably(const std::string& dir, const std::string& name) {
    if (std::remove((fs::path(dir) / name).string().c_str()) != 0) return false;
    SyncDirectory(dir);
    return true;
}

void RemoveFolderIfEmpty(const std::string& dir) { ::rmdir(dir.c_str()); }

struct ExclusiveFileLock::Handle {
    int fd = -1;
};

ExclusiveFileLock::ExclusiveFileLock(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure_ = "cannot open the lock file " + path.string() + ": " + std::strerror(errno);
        return;
    }
    // flock belongs to this opening of the file, so a second lock object in the same process waits
    // too.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        failure_ = "cannot lock " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    // Set only once the lock is held, so the destructor has nothing to release after a failure.
    handle_ = std::make_unique<Handle>(Handle{fd});
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (!handle_) return;
    ::flock(handle_->fd, LOCK_UN);
    ::close(handle_->fd);
}

std::optional<FileVersion> ReadFileVersion(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileVersion{static_cast<uint64_t>(info.st_ino),
                       static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                       static_cast<uint64_t>(info.st_size)};
}

}  // namespace corvan
