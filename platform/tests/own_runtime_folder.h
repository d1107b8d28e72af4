// A runtime folder of the test program's own. The instance control keeps its
// lock and its socket in the user's runtime folder (XDG_RUNTIME_DIR, or
// "corvan-<uid>" in the temporary folder): a test program that builds
// instance control or a main window makes one of these first thing in main,
// so that nothing it runs meets the manager that the user runs. On Windows
// the instance control keeps no files, and there is nothing to do.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

namespace corvan::test {

class OwnRuntimeFolder {
public:
    OwnRuntimeFolder() {
#ifndef _WIN32
        std::string pattern = (std::filesystem::temp_directory_path() / "corvan-runtime-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {  // made private to this user, as a runtime folder is
            std::perror("cannot make a runtime folder for the tests");
            std::exit(1);
        }
        path_ = pattern;
        owner_ = ::getpid();
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
#endif
    }
    ~OwnRuntimeFolder() {
#ifndef _WIN32
        // A forked child (a death test) that exits leaves its parent's folder alone.
        std::error_code ignored;
        if (::getpid() == owner_) std::filesystem::remove_all(path_, ignored);
#endif
    }
    OwnRuntimeFolder(const OwnRuntimeFolder&) = delete;
    OwnRuntimeFolder& operator=(const OwnRuntimeFolder&) = delete;

private:
    std::string path_;
#ifndef _WIN32
    pid_t owner_ = 0;
#endif
};

}  // namespace corvan::test
