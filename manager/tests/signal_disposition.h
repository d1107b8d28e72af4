// Whether a Linux process has its own handler for a signal in place, so
// that a test or benchmark sends no signal that would end it before it can
// end in order.
#pragma once

#include <fstream>
#include <string>

#include <sys/types.h>

inline bool catchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    return false;
}
