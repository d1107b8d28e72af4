// The wizard under a German user interface: the German texts when their
// library is there, the English ones when only the English library is,
// and the German programs folder "Programme", which the install creates
// when the system has none, in both cases. This program
// runs under the German locale (run-in-wine.sh, SETUP_TEST_LOCALE).
#include "EndToEndFixture.h"
#include "WizardTexts.h"

namespace {

struct LanguageCase {
    const char* name;
    std::vector<std::wstring> languageFiles;
    const wchar_t* textLanguage;
};

void PrintTo(const LanguageCase& test, std::ostream* out)
{
    *out << test.name;
}

class GermanWizardTest : public SetupEndToEndTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        SetupEndToEndTest::SetUp();
        germanPrograms_ = Is32BitProgram() ? L"C:\\Programme (x86)" : L"C:\\Programme";
        DeleteTree(germanPrograms_);
    }
    void TearDown() override
    {
        DeleteTree(germanPrograms_);
        SetupEndToEndTest::TearDown();
    }

    std::wstring germanPrograms_;
};

TEST_P(GermanWizardTest, ShowsItsLanguageAndInstallsIntoProgramme)
{
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_GERMAN)
        << "this test needs the German locale that run-wine-tests.sh prepares";
    const LanguageCase& test = GetParam();
    ReportWindowsNT6(false);
    MediaOptions options;
    options.languageFiles = test.languageFiles;
    SetupSession wizard(BuildMedia(options) + L"setup.exe", L"");
    ASSERT_TRUE(wizard.WaitForWizard());

    EXPECT_EQ(wizard.Text(IDC_START), LanguageText(test.textLanguage, kTextInstallButton));
    EXPECT_EQ(wizard.Text(IDC_HEADING), LanguageText(test.textLanguage, kTextReadyToInstallHeading));
    wizard.Screenshot(std::wstring(L"german-") + Widen(test.name));

    wizard.Click(IDC_START);
    ASSERT_TRUE(wizard.WaitUntil([&] { return wizard.Visible(IDOK); }));
    wizard.Click(IDC_LAUNCH);
    wizard.Click(IDOK);
    EXPECT_EQ(wizard.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(PathExists(germanPrograms_ + L"\\CORVAN\\" + kManagerFile));
    EXPECT_TRUE(PathExists(germanPrograms_ + L"\\CORVAN\\Uninstall\\setup.exe"));
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKey(), L"UninstallString"),
              L"\"" + germanPrograms_ + L"\\CORVAN\\Uninstall\\setup.exe\" delpkg");
    EXPECT_FALSE(PathExists(installDir_));
}

const LanguageCase kLanguageCases[] = {
    {"WithTheGermanLibrary", {std::begin(kLanguageFiles), std::end(kLanguageFiles)}, L"DEU"},
    {"WithOnlyTheEnglishLibrary", {L"setupENU.dll"}, L"ENU"},
};

INSTANTIATE_TEST_SUITE_P(Libraries, GermanWizardTest, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
