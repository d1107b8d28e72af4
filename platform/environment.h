// Setting the process's environment variables, which the standard library
// can only read.
#pragma once

namespace corvan {

// Sets `name` to `value`; a null `value` removes the variable.
void SetEnvironmentValue(const char* name, const char* value);

}  // namespace corvan
