#include <stdlib.h>

#include "environment.h"

namespace corvan {

void SetEnvironmentValue(const char* name, const char* value) {
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
}

}  // namespace corvan
