#pragma once
// The machine that the end-to-end tests run the setup program on: setup
// media built in a scratch folder, the places an install touches, cleaned
// before and after each test, and the records of the stand-in programs.
#include "TestFiles.h"
#include "WindowsMachine.h"
#include "WizardDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

inline constexpr DWORD kSetupTimeoutMs = 60000;
inline const wchar_t kAppName[] = L"Ferrant Manager";
// The application name of the plain section in the branding tests.
inline const wchar_t kPlainAppName[] = L"Plain Manager";
inline const wchar_t kManagerFile[] = L"CORVANRaidSetup.exe";
inline const wchar_t kCompatibilityKey[] =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
inline const wchar_t* const kLanguageFiles[] = {L"setupENU.dll", L"setupCHT.dll", L"setupCHS.dll", L"setupJPN.dll",
                                         L"setupKOR.dll", L"setupFRA.dll", L"setupDEU.dll"};

// Judges by the test program's own pointer size, so the tests must be built with the same bitness
// as the setup program they check.
inline bool Is32BitProgram()
{
    return sizeof(void*) == 4;
}

struct MediaOptions {
    std::string ini;       // empty: the settings file that the build ships
    bool manager = true;
    bool serviceInstaller = true;
    bool brandingPicture = false;
    bool aboutPicture = false;
    // The language libraries beside the setup program.
    std::vector<std::wstring> languageFiles{std::begin(kLanguageFiles), std::end(kLanguageFiles)};
    // The setup program's file name on the media.
    std::wstring programName = L"setup.exe";
    // The manager's program file for the media; empty: the stand-in.
    std::wstring managerProgram;
};

// Splits at CR LF only. A final line end adds no empty line, so "a\r\nb\r\n" gives a and b; a last
// line without one is kept too.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class SetupEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = MakeScratchFolder(L"e2e");
        logFile_ = scratch_ + L"standin.log";
        SetEnvironmentVariableW(L"STANDIN_LOG", logFile_.c_str());
        programsFolder_ = Is32BitProgram() ? L"C:\\Program Files (x86)" : L"C:\\Program Files";
        installDir_ = programsFolder_ + L"\\CORVAN";
        registryBase_ = Is32BitProgram() ? L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                                         : L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
        desktop_ = SpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
        startMenuFolder_ = SpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"\\" + kAppName;
        // Comes after the paths are set, since it deletes by them, and clears what an aborted run
        // may have left behind.
        CleanMachine();
        // Every Windows has the start-up key in both registry views.
        CreateRegistryKey(HKEY_LOCAL_MACHINE, RunKey());
    }

    void TearDown() override
    {
        CleanMachine();
        DeleteTree(scratch_);
        // Three cases: the version was never changed, it was changed and had a value to restore,
        // or it was changed and had none, so the new value is deleted.
        if (machineVersionSet_ && savedMachineVersion_)
            WriteRegistryString(HKEY_CURRENT_USER, kWineSettingsKey, L"Version", *savedMachineVersion_);
        else if (machineVersionSet_)
            DeleteRegistryValue(HKEY_CURRENT_USER, kWineSettingsKey, L"Version");
    }

    // Removes the entries for both application names, as a test may install under either. From the
    // start-up key just the two values go, since the key also serves other programs. The last line
    // undoes ReportWindowsNT6.
    void CleanMachine()
    {
        DeleteTree(installDir_);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, UninstallKey());
        for (const wchar_t* appName : {kAppName, kPlainAppName}) {
            DeleteTree(SpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"\\" + appName);
            DeleteFileW((desktop_ + L"\\" + appName + L".lnk").c_str());
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, RunKey(), appName);
        }
        DeleteRegistryTree(HKEY_CURRENT_USER, kCompatibilityKey);
        DeleteRegistryTree(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\setup.exe");
    }

    // Wine reports the Windows version that its settings name for setup.exe.
    void ReportWindowsNT6(bool nt6)
    {
        // Wine has a separate name for the 64-bit Windows XP. The setting goes by file name, so it
        // does not reach a copy of the program under another name.
        const wchar_t* version = nt6 ? L"win7" : (Is32BitProgram() ? L"winxp" : L"winxp64");
        WriteRegistryString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\setup.exe", L"Version", version);
    }

    // The Windows version of the whole machine ("win8", "win10"), which
    // every program is told as that Windows would tell it; put back after
    // the test.
    void SetMachineVersion(const wchar_t* version)
    {
        // Saved at the first call only: a second call in the same test would otherwise save the
        // test's own version as the one to restore.
        if (!machineVersionSet_)
            savedMachineVersion_ = ReadRegistryString(HKEY_CURRENT_USER, kWineSettingsKey, L"Version");
        machineVersionSet_ = true;
        WriteRegistryString(HKEY_CURRENT_USER, kWineSettingsKey, L"Version", version);
    }

    // Returns the folder with its closing backslash, so that callers can append file names. Each
    // call in a test writes into the same folder.
    std::wstring BuildMedia(const MediaOptions& options = {})
    {
        std::wstring built = FromBuildPath(SETUP_MEDIA_DIR) + L"\\";
        std::wstring standIns = FromBuildPath(STANDIN_DIR) + L"\\";
        std::wstring media = scratch_ + L"media\\";
        CreateDirectoryW(media.c_str(), nullptr);
        CreateDirectoryW((media + L"Application").c_str(), nullptr);
        CopyFileOrFail(built + L"setup.exe", media + options.programName);
        for (const std::wstring& language : options.languageFiles)
            CopyFileOrFail(built + language, media + language);
        if (options.ini.empty())
            CopyFileOrFail(built + L"setup.ini", media + L"setup.ini");
        else
            WriteTextFile(media + L"setup.ini", options.ini);
        // Without the manager the file is deleted as well, in case an earlier call put one there.
        const std::wstring manager = media + L"Application\\" + kManagerFile;
        if (options.manager)
            CopyFileOrFail(options.managerProgram.empty() ? standIns + L"manager_standin.exe" : options.managerProgram,
                           manager);
        else
            DeleteFileW(manager.c_str());
        if (options.serviceInstaller)
            CopyFileOrFail(standIns + L"service_standin.exe", media + L"Application\\TolmerSetup.exe");
        if (options.brandingPicture)
            WriteTextFile(media + L"Application\\RaidAPTitle.bmp", "branding picture");
        if (options.aboutPicture)
            WriteTextFile(media + L"Application\\title_about.bmp", "about picture");
        return media;
    }

    SetupRunResult RunSetup(const std::wstring& program, const std::wstring& parameters)
    {
        SetupRunResult run = RunAndAnswer(program, parameters, kSetupTimeoutMs);
        EXPECT_TRUE(run.finished) << "setup did not end";
        return run;
    }

    // Needs the media to carry the program under its default name; a renamed one has to be started
    // with RunSetup.
    SetupRunResult InstallSilently(const std::wstring& media) { return RunSetup(media + L"setup.exe", L"s"); }
    // The uninstall wizard of the installed program, run to its end.
    SetupRunResult Uninstall() { return RunWizardToEnd(InstallPath(L"Uninstall\\setup.exe"), L"delpkg"); }

    // Runs the wizard as a user who accepts everything: the start button,
    // then Finish once it shows (with the launch box left as it is).
    SetupRunResult RunWizardToEnd(const std::wstring& program, const std::wstring& parameters)
    {
        SetupSession session(program, parameters);
        SetupRunResult run;
        // EXPECT is used because the fatal ASSERT forms fit only functions that return void; after
        // a failed wait the steps below are still tried.
        EXPECT_TRUE(session.WaitForWizard()) << "no wizard";
        session.Click(IDC_START);
        // The Finish button becoming visible is taken as the sign that the run is over.
        EXPECT_TRUE(session.WaitUntil([&] { return session.Visible(IDOK); })) << "the run did not end";
        session.Click(IDOK);
        std::optional<DWORD> exitCode = session.WaitForExit();
        EXPECT_TRUE(exitCode.has_value()) << "setup did not end";
        run.finished = exitCode.has_value();
        // STILL_ACTIVE is not 0, so a program that never ended cannot pass for a success.
        run.exitCode = exitCode.value_or(STILL_ACTIVE);
        run.messageBoxes = session.MessageBoxes();
        return run;
    }

    // A text of one of the media's language libraries ("ENU", "DEU", ...).
    static std::wstring LanguageText(const std::wstring& language, UINT id)
    {
        std::wstring library = FromBuildPath(SETUP_MEDIA_DIR) + L"\\setup" + language + L".dll";
        // Loaded as data, the library runs no code and may be of the other bitness. If it or the
        // id is missing, the text stays empty.
        HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        wchar_t text[1024] = {};
        if (module) {
            LoadStringW(module, id, text, 1024);
            FreeLibrary(module);
        }
        return text;
    }

    static std::vector<std::wstring> BoxTexts(const std::vector<MessageBoxSeen>& boxes)
    {
        std::vector<std::wstring> texts;
        for (const MessageBoxSeen& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    void ExpectCleanRun(const SetupRunResult& run)
    {
        EXPECT_EQ(run.exitCode, 0u);
        for (const MessageBoxSeen& box : run.messageBoxes)
            ADD_FAILURE() << "message box " << Narrow(box.title) << ": " << Narrow(box.text);
    }

    // The stand-ins' records of one kind ("service", "manager"), waiting up
    // to waitMs for count of them: they are started without waiting.
    std::vector<std::string> StandInLines(const std::string& kind, size_t count, DWORD waitMs = 10000)
    {
        std::vector<std::string> lines;
        // Reads the whole log again every 100 ms, up to 100 times at the default 10000 ms, so the
        // list is emptied on each round to avoid doubles. On timeout it returns what it has, so
        // callers must check the number, which may also exceed count.
        for (DWORD waited = 0; waited < waitMs; waited += 100) {
            lines.clear();
            for (const std::string& line : SplitLines(ReadTextFile(logFile_)))
                if (line.rfind(kind + "|", 0) == 0 || line == kind)
                    lines.push_back(line);
            if (lines.size() >= count)
                break;
            Sleep(100);
        }
        return lines;
    }

    // These paths are put together from members that SetUp fills, so they hold only after it has
    // run.
    std::wstring InstallPath(const std::wstring& name) const { return installDir_ + L"\\" + name; }
    std::wstring UninstallKey() const { return registryBase_ + L"Uninstall\\CORVAN"; }
    std::wstring RunKey() const { return registryBase_ + L"Run"; }
    std::wstring DesktopLink() const { return desktop_ + L"\\" + kAppName + L".lnk"; }
    std::wstring StartMenuLink(const std::wstring& name) const { return startMenuFolder_ + L"\\" + name + L".lnk"; }
    std::wstring QuotedManager() const { return L"\"" + InstallPath(kManagerFile) + L"\""; }

    std::optional<DWORD> CompatibilityValue(const std::wstring& program) const
    {
        return ReadRegistryDword(HKEY_CURRENT_USER, kCompatibilityKey, program);
    }

    void ExpectInstalledFiles()
    {
        // Windows program files begin with the letters MZ, so this tells a copied program from an
        // empty or missing file.
        EXPECT_EQ(ReadTextFile(InstallPath(kManagerFile)).substr(0, 2), "MZ");
        // The manager's build is static: the media carry no run-time library.
        EXPECT_FALSE(PathExists(InstallPath(L"libwinpthread-1.dll")));
        EXPECT_FALSE(PathExists(InstallPath(L"RaidAPTitle.bmp")));
        // The uninstaller is started from the installed folder, so its settings and all seven
        // language libraries are expected beside it.
        for (const wchar_t* name : {L"setup.exe", L"setup.ini"})
            EXPECT_TRUE(PathExists(InstallPath(std::wstring(L"Uninstall\\") + name))) << Narrow(name);
        for (const wchar_t* language : kLanguageFiles)
            EXPECT_TRUE(PathExists(InstallPath(std::wstring(L"Uninstall\\") + language))) << Narrow(language);
    }

    void ExpectUninstallEntry()
    {
        // A 32-bit program's entry lands in the 32-bit view, which the
        // 64-bit view shows under Wow6432Node.
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKey(), L"UninstallString"),
                  L"\"" + InstallPath(L"Uninstall\\setup.exe") + L"\" delpkg");
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKey(), L"DisplayName"), kAppName);
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKey(), L"Publisher"), L"Ostrel Technology Corp.");
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKey(), L"DisplayVersion"), L"1.00.00");
        // The same entry again, by its plain path and with the view stated, to show that it landed
        // in the view of the program's bitness.
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CORVAN",
                                     L"DisplayName", Is32BitProgram() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY),
                  kAppName);
    }

    void ExpectShortcuts()
    {
        auto desktop = ReadShellLink(DesktopLink());
        auto manager = ReadShellLink(StartMenuLink(kAppName));
        auto uninstall = ReadShellLink(StartMenuLink(L"Uninstall"));
        // Fatal, because the links are dereferenced below; it leaves just this helper, and the
        // calling test goes on.
        ASSERT_TRUE(desktop && manager && uninstall);
        EXPECT_EQ(desktop->target, InstallPath(kManagerFile));
        EXPECT_EQ(desktop->arguments, L"");
        EXPECT_EQ(manager->target, InstallPath(kManagerFile));
        EXPECT_EQ(manager->arguments, L"");
        EXPECT_EQ(uninstall->target, InstallPath(L"Uninstall\\setup.exe"));
        EXPECT_EQ(uninstall->arguments, L"delpkg");
    }

    static constexpr const wchar_t* kWineSettingsKey = L"Software\\Wine";

    // Ends in a backslash, as names are appended directly; the other folder members do not.
    std::wstring scratch_;
    std::wstring logFile_;
    std::wstring programsFolder_;
    std::wstring installDir_;
    std::wstring registryBase_;
    std::wstring desktop_;
    std::wstring startMenuFolder_;
    // Tells an unchanged version from a changed one that had no value before, for which the
    // optional below is empty as well.
    bool machineVersionSet_ = false;
    std::optional<std::wstring> savedMachineVersion_;
};
