#include "drive_list.h"

#include "corvan_records.h"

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
        const std::string_view path = Trimmed(text.substr(0, comma));
        if (!path.empty()) paths.emplace_back(path);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return paths;
}

std::unique_ptr<OpenDrive> PathListBackend::open(int number) {
    const std::string path = devicePath(number);
    return path.empty() ? nullptr : openPath(path);
}

std::string PathListBackend::devicePath(int number) const {
    const auto paths = drivePaths();
    return number >= 0 && static_cast<size_t>(number) < paths.size() ? paths[static_cast<size_t>(number)] : "";
}

}  // namespace corvan
