/*
 * Reads and changes the process's variables through the C library and copies the arguments byte
 * for byte, with no conversion between encodings on the way.
 */
#include <stdlib.h>

#include "environment.h"

namespace corvan {

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = ::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void SetEnvironmentValue(const char* name, const char* value) {
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace corvan
