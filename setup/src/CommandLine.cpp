/*
 * Turns the command line into flags by comparing each parameter with two known words; any other is
 * counted and otherwise ignored.
 */
#include "CommandLine.h"

#include <shellapi.h>

SetupCommandLine ParseSetupParameters(int count, const wchar_t* const* args)
{
    SetupCommandLine parsed;
    for (int i = 0; i < count; ++i) {
        const wchar_t* word = args[i];
        if (word[0] == L'-' || word[0] == L'/')
            ++word;
        if (lstrcmpiW(word, L"delpkg") == 0)
            parsed.uninstall = true;
        else if (lstrcmpiW(word, L"s") == 0)
            parsed.silent = true;
        ++parsed.parameterCount;
    }
    return parsed;
}

SetupCommandLine ParseProcessCommandLine()
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return {};
    // Skips the program name. The result holds no pointers into args, so the block can be freed
    // before returning.
    SetupCommandLine parsed = count > 1 ? ParseSetupParameters(count - 1, args + 1) : SetupCommandLine{};
    LocalFree(args);
    return parsed;
}
