// The process's environment variables and command line as the program's
// UTF-8 text; the standard library can only read the variables, and on
// Windows it hands them and the arguments over in the system's code page.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvan {

// The value of `name`; nullopt when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

// Sets `name` to `value`; a null `value` removes the variable.
void SetEnvironmentValue(const char* name, const char* value);

// The program's arguments, argv[0] first, from what main was handed.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace corvan
