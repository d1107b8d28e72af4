// How the engine creates the processes it starts (the service installer and
// the manager): checked at the call itself, since Wine reports the normal
// priority class to the started program whatever was asked.
#include "SetupEngine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct CreationSeen {
    bool applicationNamed = false;
    std::wstring commandLine;
    BOOL inheritsHandles = FALSE;
    DWORD creationFlags = 0;
    bool environmentGiven = false;
    bool folderGiven = false;
    DWORD startupFlags = 0;
    WORD showWindow = 0;
};

std::optional<CreationSeen> g_seen;
BOOL g_creationSucceeds = TRUE;

BOOL WINAPI RecordCreation(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL inheritHandles, DWORD flags, LPVOID environment, LPCWSTR folder,
                           LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process)
{
    g_seen = CreationSeen{application != nullptr, commandLine, inheritHandles, flags, environment != nullptr,
                          folder != nullptr, startup->dwFlags, startup->wShowWindow};
    *process = {};
    return g_creationSucceeds;
}

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.reset();
        g_creationSucceeds = TRUE;
        ReplaceProcessCreator(&RecordCreation);
    }
    void TearDown() override { ReplaceProcessCreator(nullptr); }
};

struct ShowCase {
    const char* name;
    BOOL show;
    WORD showWindow;
};

void PrintTo(const ShowCase& test, std::ostream* out)
{
    *out << test.name;
}

class RunProgramShowTest : public RunProgramTest, public ::testing::WithParamInterface<ShowCase> {};

// The normal priority class, the system splitting the quoted command line,
// no handles, the setup's own environment and folder, the asked window state.
TEST_P(RunProgramShowTest, CreatesTheProcessAtTheNormalPriorityClass)
{
    const ShowCase& test = GetParam();
    const wchar_t command[] = L"\"C:\\Program Files\\CORVAN\\TolmerSetup.exe\" -i";
    EXPECT_TRUE(RunProgram(command, test.show));

    ASSERT_TRUE(g_seen.has_value());
    EXPECT_EQ(g_seen->creationFlags, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    EXPECT_FALSE(g_seen->applicationNamed);
    EXPECT_EQ(g_seen->commandLine, command);
    EXPECT_FALSE(g_seen->inheritsHandles);
    EXPECT_FALSE(g_seen->environmentGiven);
    EXPECT_FALSE(g_seen->folderGiven);
    EXPECT_TRUE(g_seen->startupFlags & STARTF_USESHOWWINDOW);
    EXPECT_EQ(g_seen->showWindow, test.showWindow);
}

const ShowCase kShowCases[] = {
    {"Shown", TRUE, SW_SHOWNORMAL},
    {"Hidden", FALSE, SW_HIDE},
};

INSTANTIATE_TEST_SUITE_P(WindowStates, RunProgramShowTest, ::testing::ValuesIn(kShowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunProgramTest, ReportsAProcessThatCouldNotBeCreated)
{
    g_creationSucceeds = FALSE;
    EXPECT_FALSE(RunProgram(L"\"C:\\missing.exe\"", TRUE));
    EXPECT_TRUE(g_seen.has_value());
}

} // namespace
