#include <stdlib.h>

#include "environment.h"

namespace corvan {

// The C run-time's copy, which getenv reads; an empty value removes it.
void SetEnvironmentValue(const char* name, const char* value) { ::_putenv_s(name, value ? value : ""); }

}  // namespace corvan
