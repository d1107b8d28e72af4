// File services on Windows: a write-through file flushed to the disk and
// moved over the old one with MoveFileExW (rename does not replace an
// existing file here), LockFileEx, and the file index with the time of the
// last write.
#include <windows.h>

#include <algorithm>
#include <string>

#include "files.h"
#include "windows_text.h"

namespace corvan {

namespace fs = std::filesystem;

namespace {

// What LockFileEx locks: the first byte, which the file need not have.
constexpr DWORD kLockedBytes = 1;
// FILETIME counts 100-nanosecond steps.
constexpr int64_t kNsPerFileTimeStep = 100;

// Opened with no sharing, so nobody else can open the file for reading or writing until it is
// closed.
bool WriteAllAndFlush(const std::wstring& path, const std::string& content) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    while (done < content.size()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so the content goes out in pieces of at most 1 MiB: 2.5
        // MiB takes writes of 1, 1 and 0.5 MiB when each is written in full.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
        if (!::WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
    }
    const bool ok = done == content.size() && ::FlushFileBuffers(file);
    // CloseHandle stands first so that it runs even when writing or flushing failed; the caller
    // can then move or delete the file, which an open unshared handle would prevent.
    return ::CloseHandle(file) && ok;
}

}  // namespace

fs::path PathFromUtf8(const std::string& text) { return fs::path(WideFromUtf8(text)); }

std::string Utf8FromPath(const fs::path& path) { return Utf8FromWide(path.native()); }

bool ReplaceFileDurably(const std::string& dir, const std::string& name, const std::string& content) {
    std::error_code ec;
    fs::create_directories(PathFromUtf8(dir), ec);
    const std::wstring target = (PathFromUtf8(dir) / PathFromUtf8(name)).wstring();
    const std::wstring temp = target + WideFromUtf8(kReplacementSuffix);
    // The order matters: the content is flushed and its handle closed before the move gives it the
    // real name. When either step fails, the old file stays and the temporary one is deleted.
    if (!WriteAllAndFlush(temp, content) ||
        !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool RemoveFileDurably(const std::string& dir, const std::string& name) {
    return ::DeleteFileW((PathFromUtf8(dir) / PathFromUtf8(name)).wstring().c_str()) != 0;
}

// RemoveDirectoryW refuses a folder that still has entries, so no separate check is needed, which
// another process could outrun.
void RemoveFolderIfEmpty(const std::string& dir) { ::RemoveDirectoryW(PathFromUtf8(dir).wstring().c_str()); }

struct ExclusiveFileLock::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

ExclusiveFileLock::ExclusiveFileLock(const fs::path& path) {
    // Shared fully so that other processes can open the same file and then wait for the lock,
    // instead of failing already at the open.
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failure_ = "cannot open the lock file " + Utf8FromPath(path) + ": " + SystemErrorText(::GetLastError());
        return;
    }
    // The zeroed structure places the locked range at offset 0, and the destructor must name the
    // same range to unlock it. Without the flag to fail immediately, LockFileEx waits for the
    // present holder.
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, kLockedBytes, 0, &whole)) {
        failure_ = "cannot lock " + Utf8FromPath(path) + ": " + SystemErrorText(::GetLastError());
        ::CloseHandle(file);
        return;
    }
    // Stays null on both failure paths above, which is how the destructor knows that there is
    // nothing to unlock or close.
    handle_ = std::make_unique<Handle>(Handle{file});
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (!handle_) return;
    OVERLAPPED whole{};
    ::UnlockFileEx(handle_->file, 0, kLockedBytes, 0, &whole);
    ::CloseHandle(handle_->file);
}

std::optional<FileVersion> ReadFileVersion(const fs::path& path) {
    // Only attributes are asked for and all sharing is allowed, so looking at the version does not
    // stop others from writing, replacing or deleting the file.
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!known) return std::nullopt;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298.
    const auto join = [](DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; };
    return FileVersion{join(info.nFileIndexHigh, info.nFileIndexLow),
                       static_cast<int64_t>(join(info.ftLastWriteTime.dwHighDateTime,
                                                 info.ftLastWriteTime.dwLowDateTime)) * kNsPerFileTimeStep,
                       join(info.nFileSizeHigh, info.nFileSizeLow)};
}

}  // namespace corvan
