#pragma once
// The application object and its command line. A program defines one
// object of a class derived from CWinApp as a global; the program's entry
// runs its InitInstance, in which the whole program happens, and then its
// ExitInstance, whose result is the process's exit code.
#include "Wnd.h"

// Receives the command line's parameters one at a time.
class CCommandLineInfo {
public:
    virtual ~CCommandLineInfo() = default;
    // parameter is one argument after the program name without one leading
    // "-" or "/"; flag tells that one was removed; last marks the last one.
    virtual void ParseParam(const wchar_t* parameter, BOOL flag, BOOL last);
};

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // Hands each argument of the process's command line to info.
    void ParseCommandLine(CCommandLineInfo& info);
    // The same for a given list of arguments (those after the program name).
    static void ParseArguments(CCommandLineInfo& info, int count, const wchar_t* const* arguments);

    // The window that message boxes belong to while it exists.
    CWnd* m_pMainWnd = nullptr;
    // The program's file name without its extension; the title of its
    // message boxes.
    wchar_t m_szAppName[MAX_PATH] = {};

protected:
    // What ExitInstance returns.
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();
// The module whose resources (dialogs, bitmaps, icons) the program uses.
HINSTANCE AfxGetResourceHandle();
// A message box titled with the program's name, owned by its main window.
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK);
// Runs the application object: InitInstance, then ExitInstance.
int AfxWinMain();
