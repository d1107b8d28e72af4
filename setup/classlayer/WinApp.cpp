/*
 * Keeps a pointer to the program's one application object and drives it from start to exit. The
 * constructor registers the object, so it has to exist before AfxWinMain looks it up; message
 * boxes use the same pointer for their title and owner. Command-line arguments are split by the
 * system and handed one by one to a CCommandLineInfo.
 */
#include "WinApp.h"

#include <shellapi.h>

#include <cwchar>

namespace {

CWinApp* g_application = nullptr;

void ProgramNameWithoutExtension(wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off; the name then stays empty.
    if (length == 0 || length >= MAX_PATH)
        return;
    const wchar_t* file = std::wcsrchr(path, L'\\');
    file = file ? file + 1 : path;
    std::wcsncpy(name, file, MAX_PATH - 1);
    // Only the last dot counts: "setup.old.exe" becomes "setup.old".
    if (wchar_t* extension = std::wcsrchr(name, L'.'))
        *extension = L'\0';
}

} // namespace

void CCommandLineInfo::ParseParam(const wchar_t*, BOOL, BOOL) {}

CWinApp::CWinApp()
{
    g_application = this;
    ProgramNameWithoutExtension(m_szAppName);
}

CWinApp::~CWinApp()
{
    // A newer application object may have taken the place, and its registration must stay.
    if (g_application == this)
        g_application = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return FALSE;
}

int CWinApp::ExitInstance()
{
    return m_nExitCode;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return;
    if (count > 1)
        ParseArguments(info, count - 1, arguments + 1);
    ::LocalFree(arguments);
}

void CWinApp::ParseArguments(CCommandLineInfo& info, int count, const wchar_t* const* arguments)
{
    for (int i = 0; i < count; ++i) {
        const wchar_t* parameter = arguments[i];
        // Just one mark is removed: "/s" arrives as "s" and "--s" as "-s", both flagged. An empty
        // argument is passed on unflagged.
        BOOL flag = parameter[0] == L'-' || parameter[0] == L'/';
        if (flag)
            ++parameter;
        info.ParseParam(parameter, flag, i == count - 1);
    }
}

CWinApp* AfxGetApp()
{
    return g_application;
}

HINSTANCE AfxGetResourceHandle()
{
    return ::GetModuleHandleW(nullptr);
}

int AfxMessageBox(const wchar_t* text, UINT type)
{
    CWinApp* application = AfxGetApp();
    HWND owner = application && application->m_pMainWnd ? application->m_pMainWnd->GetSafeHwnd() : nullptr;
    // MB_OK is zero, so a call with the default type gets the exclamation icon; other button sets
    // and chosen icons stay as given.
    if ((type & MB_ICONMASK) == 0 && (type & MB_TYPEMASK) == MB_OK)
        type |= MB_ICONEXCLAMATION;
    return ::MessageBoxW(owner, text, application ? application->m_szAppName : L"", type);
}

int AfxWinMain()
{
    CWinApp* application = AfxGetApp();
    if (!application)
        return 1;
    // The programs of this class layer do all their work in InitInstance.
    application->InitInstance();
    return application->ExitInstance();
}
