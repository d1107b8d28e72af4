// The drive set's state directory: the state file DIR/state.json, written
// whole to a new file and renamed over the old one, and the lock file
// DIR/lock that every user of the directory holds while it works.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "drive_set.h"

namespace corvan {
class ExclusiveFileLock;
}

namespace emu {

// The state directory could not be read or written.
class StateError : public Error {
public:
    using Error::Error;
};

nlohmann::json toJson(const DriveSetData& data);
// Throws Error when the text is no drive set.
DriveSetData fromJson(const nlohmann::json& json);

// Identifies one written version of the state file.
struct FileStamp {
    uint64_t inode = 0;
    int64_t modified = 0;  // nanoseconds
    uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

class StateDirectory {
public:
    explicit StateDirectory(std::filesystem::path dir);

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path stateFile() const { return dir_ / "state.json"; }
    bool hasState() const;

    // An exclusive lock on DIR/lock, held until the object goes.
    class Lock {
    public:
        explicit Lock(const std::filesystem::path& lockFile);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::unique_ptr<corvan::ExclusiveFileLock> lock_;
    };
    Lock lock() const { return Lock(dir_ / "lock"); }

    // Both throw StateError with the file's name when they fail.
    DriveSet load() const;
    void save(const DriveSet& set) const;
    FileStamp stamp() const;

private:
    std::filesystem::path dir_;
};

}  // namespace emu
