// File services that the library and the emulator need and that differ
// between operating systems: file names from the program's UTF-8 text,
// replacing a small file so that it survives a crash or a power loss, an
// exclusive lock on a file shared by several processes, and what tells one
// written version of a file from the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvan {

// The path that the UTF-8 text `text` names, and the text of a path. A path
// made straight from a std::string would read it in the system's code page
// on Windows, which names another file once a letter is not ASCII.
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);

// Replaces `dir`/`name` with `content` (making `dir` when missing) so that a
// crash leaves either the old file or the new one, and the new one (in a
// folder made for it too) survives a power loss once this returns true. The
// content is first written to the name followed by kReplacementSuffix, which
// a crash may leave behind.
constexpr const char* kReplacementSuffix = ".tmp";
bool ReplaceFileDurably(const std::string& dir, const std::string& name, const std::string& content);

// Removes `dir`/`name`; false when it could not be removed.
bool RemoveFileDurably(const std::string& dir, const std::string& name);

// Removes the folder `dir` when it holds nothing; anything else stays.
void RemoveFolderIfEmpty(const std::string& dir);

// An exclusive lock on a file (made when missing) that processes take in
// turn. The constructor waits as long as another process holds it.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::filesystem::path& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool held() const { return failure_.empty(); }
    // Why the lock is not held: what failed, the file and the system's text.
    const std::string& failure() const { return failure_; }

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string failure_;
};

// One written version of a file: its identity on the volume, the time of its
// last change and its size.
struct FileVersion {
    uint64_t identity = 0;
    int64_t modifiedNs = 0;
    uint64_t size = 0;
    bool operator==(const FileVersion&) const = default;
};
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& path);

}  // namespace corvan
