// The command line of corvan-emu.
#pragma once

#include <ostream>

namespace emu {

// Exit codes: 0 done, 1 the state directory could not be read or written,
// 2 bad arguments or a change the drive set refuses.
int runCli(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace emu
