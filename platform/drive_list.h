// The override that names the drives instead of the machine's disks: image
// files (or devices), so that the drive backend can be run on files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvan {

// Paths separated by commas, drive 0 first.
constexpr const char* kDriveListVariable = "CORVAN_DRIVES";

// The paths of a CORVAN_DRIVES value: blanks around each path trimmed, empty
// entries skipped, at most sixteen.
std::vector<std::string> ParseDriveList(std::string_view text);

}  // namespace corvan
