// The parts of instance control on Linux that tests call directly.
#pragma once

#include <string>
#include <string_view>

namespace corvan::linux_instance {

// A directory of this user that no one else can use: XDG_RUNTIME_DIR when it
// is such a directory, else "corvan-<uid>" in TMPDIR (or /tmp), made with
// mode 0700 when missing. Empty when neither is safe.
std::string SessionDirectory();

// `text` as a file name: characters other than letters, digits, '-', '_' and
// '.' become '_', a leading '.' too; at most 64 characters; never empty.
std::string SafeFileName(std::string_view text);

// The file for `name` in the session directory, told apart by the logon
// session (XDG_SESSION_ID) when there is one, ending in `suffix`. Empty
// without a session directory.
std::string SessionFile(std::string_view name, std::string_view suffix);

}  // namespace corvan::linux_instance
