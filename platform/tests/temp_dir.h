// A private temporary directory, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace corvan::test {

class TempDir {
public:
    TempDir() {
        namespace fs = std::filesystem;
        std::random_device random;
        // The loop ends as soon as `path_` is set. The random number keeps test processes that run
        // side by side apart, and a clash costs one of the 100 attempts.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("corvan-test-" + std::to_string(random()));
            std::error_code ec;
            if (!fs::create_directory(candidate, ec)) continue;  // taken: another name
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            // Set only after this object has made the directory itself, so the destructor never
            // removes one that was there before.
            path_ = candidate;
        }
    }
    ~TempDir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time, while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace corvan::test
