// The setup program's parameters.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ParameterCase {
    std::vector<const wchar_t*> args;
    bool uninstall;
    bool silent;
};

TEST(ParseSetupParametersTest, RecognisesBothWordsInAnyForm)
{
    const ParameterCase cases[] = {
        {{}, false, false},
        {{L"s"}, false, true},
        {{L"-S"}, false, true},
        {{L"/s"}, false, true},
        {{L"/DELPKG"}, true, false},
        {{L"s", L"delpkg"}, true, true},
        {{L"delpkg", L"s"}, true, true},
        {{L"-x"}, false, false},
        {{L"--s"}, false, false},
        {{L"silent"}, false, false},
    };
    for (const ParameterCase& test : cases) {
        SetupCommandLine parsed = ParseSetupParameters(static_cast<int>(test.args.size()), test.args.data());
        std::string shown;
        for (const wchar_t* arg : test.args)
            shown += std::string(arg, arg + wcslen(arg)) + " ";
        EXPECT_EQ(parsed.uninstall, test.uninstall) << shown;
        EXPECT_EQ(parsed.silent, test.silent) << shown;
        EXPECT_EQ(parsed.parameterCount, static_cast<int>(test.args.size())) << shown;
    }
}

} // namespace
