// The language libraries of the media and the choice among them.
#include "LanguageLibrary.h"
#include "SetupApp.h"
#include "SetupSettings.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Loads the language libraries from the media folder and checks their strings, then checks how a
// library's path is formed from the program's path and which library a language id ends up with.
// The string test opens each file directly, while the fixture goes through
// CSetupApp::TryLanguageDll, which also reports through the global g_bGermanFolders. Both read
// strings through LoadText and free the library after use.
const wchar_t* const kLanguages[] = {L"ENU", L"CHT", L"CHS", L"JPN", L"KOR", L"FRA", L"DEU"};
// 18 and 19 are left out: no library may have a text for them, which the first test checks
// separately.
const UINT kStringIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20};

std::wstring MediaFolder()
{
    return FromBuildPath(SETUP_MEDIA_DIR) + L"\\";
}

// The zeroed buffer makes an id without a string come back as an empty text, which the tests use
// as the sign of a missing id.
std::wstring LoadText(HMODULE library, UINT id)
{
    wchar_t text[1024] = {};
    LoadStringW(library, id, text, 1024);
    return text;
}

TEST(LanguageLibrariesTest, EachCarriesItsOwnTextsForEveryId)
{
    // Equal texts fall together in the set, so two libraries with the same text for id 1 would
    // leave it smaller than the language list.
    std::set<std::wstring> installButtons;
    for (const wchar_t* language : kLanguages) {
        std::wstring path = MediaFolder() + L"setup" + language + L".dll";
        HMODULE library = LoadLanguageLibraryFile(path.c_str());
        // Must end the test here: with a null module LoadStringW would read from the test program
        // itself.
        ASSERT_NE(library, nullptr) << Narrow(path);
        for (UINT id : kStringIds)
            EXPECT_FALSE(LoadText(library, id).empty()) << Narrow(language) << " id " << id;
        EXPECT_TRUE(LoadText(library, 18).empty()) << Narrow(language);
        EXPECT_TRUE(LoadText(library, 19).empty()) << Narrow(language);
        installButtons.insert(LoadText(library, 1));
        FreeLibrary(library);
    }
    EXPECT_EQ(installButtons.size(), std::size(kLanguages)) << "every language has its own translation";
}

TEST(LanguageLibraryNameTest, StemIsThePathBeforeTheExeThatEndsIt)
{
    // An empty second value means refusal. In the second row only the last ".exe" is cut, not the
    // one inside the folder name; in the fourth the path merely contains ".exe", and in the last
    // nothing stands before it.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"d:\\setup\\setup.exe", L"d:\\setup\\setupDEU.DLL"},
        {L"d:\\a.exe.d\\setup.exe", L"d:\\a.exe.d\\setupDEU.DLL"},
        {L"d:\\setup\\setup.com", L""},
        {L"d:\\setup.exe\\setup", L""},
        {L".exe", L""},
    };
    for (const auto& [program, expected] : cases) {
        wchar_t name[MAX_PATH];
        // The name is read after a refusal too, so the function has to leave an ended, empty
        // string behind.
        EXPECT_EQ(LanguageLibraryName(program, L"DEU", name), expected[0] != L'\0') << Narrow(program);
        EXPECT_EQ(std::wstring(name), expected) << Narrow(program);
    }
}

class TryLanguageDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t program[MAX_PATH];
        std::wstring path = MediaFolder() + L"setup.exe";
        wcscpy(program, path.c_str());
        CharLowerW(program);
        programPath_ = program;
        g_bGermanFolders = FALSE;
    }
    void TearDown() override { g_bGermanFolders = FALSE; }

    std::wstring programPath_;
};

struct LanguageCase {
    LANGID language;
    const wchar_t* cancelText;
    BOOL germanFolders;
};

// German has its own library and selects the German folder names; a
// language without a library falls back to English.
TEST_F(TryLanguageDllTest, LoadsTheLanguageOrTheEnglishFallback)
{
    const LanguageCase cases[] = {
        {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"Abbrechen", TRUE},
        {MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), L"Annuler", FALSE},
        {MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN), L"Cancel", FALSE},
    };
    for (const LanguageCase& test : cases) {
        // The German row comes first and leaves TRUE; without this reset the French row could read
        // that old value.
        g_bGermanFolders = FALSE;
        HMODULE library = CSetupApp::TryLanguageDll(programPath_.c_str(), test.language);
        ASSERT_NE(library, nullptr) << test.language;
        EXPECT_EQ(LoadText(library, 2), test.cancelText) << test.language;
        EXPECT_EQ(g_bGermanFolders, test.germanFolders) << test.language;
        FreeLibrary(library);
    }
}

} // namespace
