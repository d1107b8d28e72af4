#pragma once
// The setup program's application object and command line: one setup at a
// time, the platform checks, the language library that supplies the
// wizard's texts, and the choice between the install wizard, the uninstall
// wizard and the silent install.
#include "WinApp.h"

class CSetupCommandLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const wchar_t* parameter, BOOL flag, BOOL last) override;

    BOOL m_bUninstall = FALSE; // a parameter was "delpkg"
    BOOL m_bSilent = FALSE;    // a parameter was "s"
    int m_nParameters = 0;
};

class CSetupApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The first language library that loads for the user's or the system's
    // language, or null.
    static HMODULE LoadLanguageDll(const wchar_t* programPath);
    static HMODULE TryLanguageDll(const wchar_t* programPath, LANGID language);

    // Exit codes of the setup program.
    static constexpr int kExitSucceeded = 0;
    static constexpr int kExitFailed = 1;
    static constexpr int kExitAnotherSetupRuns = 2;

private:
    // The whole run after the single-instance check; the exit code.
    int RunSetup();
    int RunWizard(const wchar_t* sourceFolder, int mode);

    HANDLE m_hInstanceMutex = nullptr;
};
