/*
 * Turns a drive number into an open drive by using it as an index into a list of paths, built anew
 * on each call from the environment variable or else from the derived backend. A named path is
 * opened first and then checked against the file system; one with a problem is reported and yields
 * no drive. The reported paths are kept between calls, under a mutex.
 */
#include "drive_list.h"

#include <filesystem>
#include <iostream>

#include "corvan_records.h"
#include "corvan_wire.h"
#include "environment.h"
#include "files.h"

namespace corvan {

namespace {

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<std::string> ParseDriveList(std::string_view text) {
    std::vector<std::string> paths;
    while (paths.size() < static_cast<size_t>(kMaxDrives)) {
        const size_t comma = text.find(',');
        // A skipped entry takes no number: in "a.img, ,b.img" the second file is drive 1, not 2.
        const std::string_view path = Trimmed(text.substr(0, comma));
        if (!path.empty()) paths.emplace_back(path);
        // Must come before remove_prefix: npos + 1 wraps to 0, so the last entry would be parsed
        // again and again.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return paths;
}

std::string NamedPathProblem(const std::string& path, bool opened) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = PathFromUtf8(path);
    const fs::file_status status = fs::status(file, ec);
    if (!opened) {
        if (status.type() == fs::file_type::not_found) return "does not exist";
        if (fs::is_directory(status)) return "is a folder";
        return "cannot be opened for reading and writing";
    }
    if (!fs::is_regular_file(status)) return {};  // a device: its size is its own
    const uintmax_t size = fs::file_size(file, ec);
    if (!ec && size < wire::kSectorSize) return "is shorter than a sector (" + std::to_string(size) + " bytes)";
    return {};
}

std::unique_ptr<OpenDrive> PathListBackend::open(int number) {
    const Listed listed = drivePaths();
    if (number < 0 || static_cast<size_t>(number) >= listed.paths.size()) return nullptr;
    const std::string& path = listed.paths[static_cast<size_t>(number)];
    std::unique_ptr<OpenDrive> drive = openPath(path);
    if (!listed.named) return drive;
    const std::string problem = NamedPathProblem(path, drive != nullptr);
    // An empty problem means the drive is open, since a failed open always gets a text.
    if (problem.empty()) return drive;
    tellOnce(number, path, problem);
    return nullptr;
}

std::string PathListBackend::devicePath(int number) const {
    const auto paths = drivePaths().paths;
    return number >= 0 && static_cast<size_t>(number) < paths.size() ? paths[static_cast<size_t>(number)] : "";
}

PathListBackend::Listed PathListBackend::drivePaths() const {
    // A value without paths, such as ",", still counts as named: no drive exists then, and the
    // machine's own are not used.
    if (const auto named = EnvironmentValue(kDriveListVariable)) return {ParseDriveList(*named), true};
    return {machineDrivePaths(), false};
}

// The scan opens every drive on each pass: a path is told about only once.
void PathListBackend::tellOnce(int number, const std::string& path, const std::string& problem) {
    const std::lock_guard lock(toldMutex_);
    // Keyed by path alone, so a later, different problem with the same path stays silent.
    if (!toldPaths_.insert(path).second) return;
    std::cerr << kDriveListVariable << ": \"" << path << "\" (drive " << number << ") " << problem << std::endl;
}

}  // namespace corvan
