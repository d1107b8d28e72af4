// The override that names the drives instead of the machine's disks: image
// files (or devices), so that the drive backend can be run on files.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drive_access.h"

namespace corvan {

// Paths separated by commas, drive 0 first.
constexpr const char* kDriveListVariable = "CORVAN_DRIVES";

// The paths of a CORVAN_DRIVES value: blanks around each path trimmed, empty
// entries skipped, at most sixteen.
std::vector<std::string> ParseDriveList(std::string_view text);

// What keeps a path that CORVAN_DRIVES names from serving as a drive, in
// words ("does not exist", "is a folder", ...); empty when nothing does.
// `opened`: whether openPath opened it.
std::string NamedPathProblem(const std::string& path, bool opened);

// A backend whose drives 0, 1, ... are the paths that CORVAN_DRIVES names
// or, when it is not set, the machine's own drives, each opened through
// openPath. A named path that cannot serve as a drive counts as absent and
// is told on the standard error stream, once; the machine's absent drives
// are not told.
class PathListBackend : public DriveBackend {
public:
    std::unique_ptr<OpenDrive> open(int number) override;
    std::string devicePath(int number) const override;

protected:
    // The machine's drives, drive 0 first; read anew for each call.
    virtual std::vector<std::string> machineDrivePaths() const = 0;

private:
    struct Listed {
        std::vector<std::string> paths;
        bool named = false;  // by CORVAN_DRIVES
    };
    Listed drivePaths() const;
    void tellOnce(int number, const std::string& path, const std::string& problem);

    std::mutex toldMutex_;
    std::set<std::string> toldPaths_;
};

}  // namespace corvan
