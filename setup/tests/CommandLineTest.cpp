// The setup program's parameters, as the class layer hands them over.
#include "SetupApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The arguments of one run and the two flags they should set.
struct ParameterCase {
    std::vector<const wchar_t*> args;
    BOOL uninstall;
    BOOL silent;
};

// One dash or slash may precede a word, and case does not matter. A second dash, or a longer word
// that merely starts with s, is no match.
TEST(SetupCommandLineInfoTest, RecognisesBothWordsInAnyForm)
{
    const ParameterCase cases[] = {
        {{}, FALSE, FALSE},
        {{L"s"}, FALSE, TRUE},
        {{L"-S"}, FALSE, TRUE},
        {{L"/s"}, FALSE, TRUE},
        {{L"/DELPKG"}, TRUE, FALSE},
        {{L"s", L"delpkg"}, TRUE, TRUE},
        {{L"delpkg", L"s"}, TRUE, TRUE},
        {{L"-x"}, FALSE, FALSE},
        {{L"--s"}, FALSE, FALSE},
        {{L"silent"}, FALSE, FALSE},
    };
    for (const ParameterCase& test : cases) {
        CSetupCommandLineInfo parsed;
        CWinApp::ParseArguments(parsed, static_cast<int>(test.args.size()), test.args.data());
        // Copying character by character is enough to narrow these ASCII arguments for the failure
        // message.
        std::string shown;
        for (const wchar_t* arg : test.args)
            shown += std::string(arg, arg + wcslen(arg)) + " ";
        EXPECT_EQ(parsed.m_bUninstall, test.uninstall) << shown;
        EXPECT_EQ(parsed.m_bSilent, test.silent) << shown;
        // Unrecognised words count as parameters too.
        EXPECT_EQ(parsed.m_nParameters, static_cast<int>(test.args.size())) << shown;
    }
}

} // namespace
