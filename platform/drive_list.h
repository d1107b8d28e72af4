// The override that names the drives instead of the machine's disks: image
// files (or devices), so that the drive backend can be run on files.
#pragma once

#include <memory>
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

// A backend whose drives 0, 1, ... are the paths of a list, each opened
// through openPath.
class PathListBackend : public DriveBackend {
public:
    std::unique_ptr<OpenDrive> open(int number) override;
    std::string devicePath(int number) const override;

protected:
    // The paths of the drives, drive 0 first; read anew for each call.
    virtual std::vector<std::string> drivePaths() const = 0;
};

}  // namespace corvan
