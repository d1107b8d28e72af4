#pragma once
// The setup program's command line: "delpkg" uninstalls, "s" installs
// silently; each is compared without regard to case and accepted with one
// leading "-" or "/".
#include <windows.h>

struct SetupCommandLine {
    bool uninstall = false;
    bool silent = false;
    int parameterCount = 0;
};

// args are the parameters after the program name.
SetupCommandLine ParseSetupParameters(int count, const wchar_t* const* args);

// Parses the running program's own command line.
SetupCommandLine ParseProcessCommandLine();
