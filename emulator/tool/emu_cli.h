// The command line of corvan-emu.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace emu {

// Exit codes: 0 done, 1 the state directory could not be read or written,
// 2 bad arguments or a change the drive set refuses. `arguments` are the
// program's in UTF-8, its own name first.
int runCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace emu
