/*
 * Runs the wizard window from its first painting to its closing. OnInitDialog loads the pictures,
 * fills in the texts, shapes the window and places the controls, in that order. A click on the
 * start button hands a parameter block to a worker thread, whose posted WM_SETUP_PROGRESS messages
 * come back through OnSetupProgress and switch the window to its running, done or failed look. The
 * flags m_started and m_running are touched on the dialog's own thread, so they need no lock;
 * m_running blocks every way of ending the dialog during a run.
 */
#include "SetupWizardDlg.h"

#include "LanguageLibrary.h"
#include "SetupSettings.h"
#include "SetupWorker.h"
#include "TextBuffers.h"
#include "WinApp.h"
#include "WizardTexts.h"
#include "resource.h"

#include <cwchar>

// Stays FALSE unless OnOK runs after a successful install with the check box ticked. Leaving
// through the close button does not set it.
BOOL g_bLaunchApplication = FALSE;

namespace {

constexpr UINT_PTR kProgressTimer = 100;
constexpr UINT kProgressTickMs = 200;
// The bar shows elapsed time, not real progress: from 0 it gains 5 every 200 ms, so it reaches the
// hold value of 95 after 19 ticks, about 3.8 seconds, and waits there for the worker's report.
constexpr int kProgressStep = 5;
constexpr int kProgressHold = 95;
// Background pixels of exactly this colour are cut out of the window's shape.
const COLORREF kShapeKey = RGB(255, 0, 255);


void LoadText(UINT id, wchar_t* text, int capacity)
{
    // LoadStringW may leave the buffer untouched when the text is missing, so it is emptied first
    // and the caller then shows an empty text.
    text[0] = L'\0';
    LoadStringW(g_hLanguageDll, id, text, capacity);
}

void SetButtonText(CWnd& button, UINT id)
{
    wchar_t text[kButtonTextChars];
    LoadText(id, text, kButtonTextChars);
    button.SetWindowText(text);
}

void Place(CWnd& control, int x, int y, int width, int height)
{
    // The z-order of a dialog's controls is also their tab order, so placing a control must not
    // change it.
    control.SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// mode must be kModeInstall or kModeUninstall: InitTexts tests for the first and the worker for
// the second. The folder is copied, so the caller's string need not outlive the constructor.
CSetupWizardDlg::CSetupWizardDlg(const wchar_t* sourceFolder, int mode, CWnd* parent)
    : CDialog(IDD_SETUP_DIALOG, parent), m_mode(mode),
      m_hIcon(::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME)))
{
    CopyText(m_sourceFolder, sourceFolder);
}

const MessageMap* CSetupWizardDlg::GetMessageMap() const
{
    // The tables are static because the returned pointer must stay valid after the call. The map
    // is chained to the dialog base's map, which takes the messages not listed here.
    static const MessageMapEntry entries[] = {
        OnMessage<&CSetupWizardDlg::OnPaint>(WM_PAINT),
        OnMessage<&CSetupWizardDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
        OnControl<&CSetupWizardDlg::OnStart>(BN_CLICKED, IDC_START),
        OnMessage<&CSetupWizardDlg::OnSetupProgress>(WM_SETUP_PROGRESS),
        OnMessage<&CSetupWizardDlg::OnTimer>(WM_TIMER),
        OnMessage<&CSetupWizardDlg::OnEraseBkgnd>(WM_ERASEBKGND),
        OnMessage<&CSetupWizardDlg::OnLButtonDown>(WM_LBUTTONDOWN),
        OnControl<&CSetupWizardDlg::OnCloseButton>(BN_CLICKED, IDC_CLOSE),
        OnMessage<&CSetupWizardDlg::OnClose>(WM_CLOSE),
    };
    static const MessageMap map = MakeMessageMap(CDialog::GetMessageMap(), entries);
    return &map;
}

// Binds each control of the template to its member. The skin, text and layout steps work through
// these members, so they can run only after this exchange.
void CSetupWizardDlg::DoDataExchange(CDataExchange* exchange)
{
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_LAUNCH, m_launch);
    DDX_Control(exchange, IDC_CLOSE, m_close);
    DDX_Control(exchange, IDC_TITLE, m_title);
    DDX_Control(exchange, IDC_PROGRESS, m_progress);
    DDX_Control(exchange, IDC_BODY, m_body);
    DDX_Control(exchange, IDOK, m_finish);
    DDX_Control(exchange, IDCANCEL, m_cancel);
    DDX_Control(exchange, IDC_HEADING, m_heading);
    DDX_Control(exchange, IDC_START, m_start);
}

BOOL CSetupWizardDlg::OnInitDialog()
{
    // The base call comes first because it binds the controls. LoadSkin must precede
    // SetupWindowRegion, which needs the picture and its size, and LayoutControls comes last
    // because it measures the resized window.
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    LoadSkin();
    InitTexts();
    SetupWindowRegion();
    LayoutControls();
    return TRUE;
}

void CSetupWizardDlg::LoadSkin()
{
    // A missing background is reported but not fatal: the window then keeps its rectangular
    // template size and OnEraseBkgnd falls back to the default painting.
    if (m_background.LoadBitmap(IDB_BACKGROUND))
        m_background.GetBitmap(&m_backgroundInfo);
    else
        AfxMessageBox(L"Error loading bitmap");
    m_close.LoadBitmaps(IDB_CLOSE_NORMAL, IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER, 0, IDB_CLOSE_DISABLED, 0);
    for (CBmpBtnCtrl* button : {&m_start, &m_finish, &m_cancel})
        button->LoadBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_DOWN, IDB_BUTTON_HOVER, 0, 0, 0);
    m_launch.LoadBitmaps(IDB_CHECK_UNCHECKED, IDB_CHECK_UNCHECKED, IDB_CHECK_UNCHECKED, IDB_CHECK_CHECKED, 0, 0);
}

void CSetupWizardDlg::InitTexts()
{
    bool install = m_mode == kModeInstall;
    SetupSettings settings;
    ReadSetupIni(m_sourceFolder, &settings, g_bBranded);
    m_caption[0] = L'\0';
    if (settings.AppName[0] != L'\0') {
        const wchar_t* suffix = install ? L" - Installation Wizard" : L" - Uninstallation Wizard";
        // The buffer starts zeroed and at most 259 characters are copied, so the last one stays a
        // terminator. The suffix gets what is left: after a name of 250 characters only its first
        // 9 fit. Without a name the caption stays empty.
        std::wcsncpy(m_caption, settings.AppName, MAX_PATH - 1);
        std::wcsncat(m_caption, suffix, MAX_PATH - 1 - std::wcslen(m_caption));
    }
    m_title.SetText(m_caption).SetTextColor(RGB(85, 0, 0)).SetFontName(L"Arial", 0).SetFontSize(11);
    m_title.SetFontBold(TRUE).SetTransparent(TRUE);
    SetWindowText(m_caption);

    SetButtonText(m_start, install ? kTextInstallButton : kTextRemoveButton);
    SetLabelText(m_heading, install ? kTextReadyToInstallHeading : kTextReadyToRemoveHeading);
    SetLabelText(m_body, install ? kTextReadyToInstallBody : kTextReadyToRemoveBody);
    if (install)
        SetButtonText(m_launch, kTextLaunchCheckBox);
    SetButtonText(m_finish, kTextFinishButton);
    SetButtonText(m_cancel, kTextCancelButton);

    m_heading.SetTextColor(RGB(255, 255, 255)).SetFontName(L"Arial", 0).SetFontSize(10).SetFontBold(TRUE);
    m_heading.SetTransparent(TRUE);
    m_body.SetTextColor(RGB(255, 255, 255)).SetFontName(L"Arial", 0).SetFontSize(9).SetFontBold(TRUE);
    m_body.SetTransparent(TRUE);
}

void CSetupWizardDlg::SetLabelText(CStyledLabel& label, UINT textId)
{
    wchar_t text[kTextChars];
    LoadText(textId, text, kTextChars);
    label.SetText(text);
}

// Zero in both directions when the background could not be loaded.
SIZE CSetupWizardDlg::SkinSize() const
{
    return {m_backgroundInfo.bmWidth, m_backgroundInfo.bmHeight};
}

void CSetupWizardDlg::SetupWindowRegion()
{
    SIZE size = SkinSize();
    if (m_background.GetSafeHandle()) {
        // The region keeps the pixels that differ from the key colour, so the key-coloured ones
        // are neither drawn nor clickable.
        DWORD key = PixelOf(kShapeKey);
        HRGN shape = RegionOfPixelRuns(m_background, [key](int, int, DWORD colour) { return colour != key; });
        // From here on the region belongs to the window.
        if (shape && !SetWindowRgn(shape, TRUE))
            ::DeleteObject(shape);
    } else {
        // Without its picture the wizard keeps the template's size.
        RECT window;
        GetWindowRect(&window);
        size = {window.right - window.left, window.bottom - window.top};
    }
    // Centres the window on the primary screen: with a screen 1920 wide and a picture 600 wide, x
    // is 960 - 300 = 660.
    int x = ::GetSystemMetrics(SM_CXSCREEN) / 2 - size.cx / 2;
    int y = ::GetSystemMetrics(SM_CYSCREEN) / 2 - size.cy / 2;
    SetWindowPos(nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSetupWizardDlg::LayoutControls()
{
    RECT client;
    GetClientRect(&client);
    // Horizontal places are mostly measured from the right edge. With a client width of 600 the
    // start button lies at 328, Cancel at 467 and the close button at 568.
    int width = client.right - client.left;
    Place(m_title, 14, 7, width - 60, 15);
    Place(m_heading, 35, 55, width - 70, 35);
    Place(m_body, 200, 170, width - 230, 60);
    m_close.SizeToContent(width - 32, 11);
    m_start.SizeToContent(width - 272, 380);
    // Finish takes the same place as the start button, and the check box nearly that of the
    // progress bar, so the two of each pair must not be visible together.
    m_finish.SizeToContent(width - 272, 380);
    m_cancel.SizeToContent(width - 133, 380);
    m_launch.SizeToContent(200, 235);
    Place(m_progress, 205, 235, width - 245, 30);
    m_finish.ShowWindow(SW_HIDE);
    m_launch.ShowWindow(SW_HIDE);
    m_progress.ShowWindow(SW_HIDE);
}

void CSetupWizardDlg::OnPaint()
{
    // A minimised window has to draw its own icon; otherwise the default handling paints. In a
    // client area 36 wide, a 32 wide icon starts at (36 - 32 + 1) / 2 = 2.
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

LRESULT CSetupWizardDlg::OnQueryDragIcon(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(m_hIcon);
}

LRESULT CSetupWizardDlg::OnEraseBkgnd(WPARAM dc, LPARAM)
{
    if (!m_background.GetSafeHandle())
        return Default();
    CDC target(reinterpret_cast<HDC>(dc));
    CDC memory;
    if (memory.CreateCompatibleDC(&target)) {
        CSelection picture(memory, m_background);
        target.BitBlt(0, 0, m_backgroundInfo.bmWidth, m_backgroundInfo.bmHeight, &memory, 0, 0, SRCCOPY);
    }
    // TRUE tells Windows that the background is done, so no class brush is painted over the
    // picture.
    return TRUE;
}

LRESULT CSetupWizardDlg::OnLButtonDown(WPARAM, LPARAM point)
{
    // The frameless window is dragged from any point of its surface.
    POINT screen = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    ::ClientToScreen(m_hWnd, &screen);
    // A press on the caption makes Windows start its own move loop. It is posted, so this handler
    // returns before that loop begins.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    return Default();
}

void CSetupWizardDlg::OnCloseButton()
{
    // Takes the same path as the system menu's Close: the default handling turns it into WM_CLOSE,
    // which reaches OnClose.
    SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CSetupWizardDlg::OnClose()
{
    // The close button, Alt+F4 and the taskbar all end the wizard as Cancel
    // does, also once Cancel is disabled after a run.
    OnCancel();
}

void CSetupWizardDlg::OnStart()
{
    // The button is disabled only when the worker's start report arrives, so a second click before
    // that must be stopped here.
    if (m_started)
        return;
    m_started = TRUE;
    StartWorker(m_mode);
}

void CSetupWizardDlg::StartWorker(int mode)
{
    auto* params = new SetupWorkerParams{};
    CopyText(params->sourceFolder, m_sourceFolder);
    params->dialog = m_hWnd;
    params->mode = mode;
    // The block belongs to StartSetupWorker from this call on, even on failure, and must not be
    // used or deleted here. The worker's reports wait in the message queue until this handler
    // returns, so m_running is set before ShowEndButtons can clear it. A failed start clears
    // m_started so that the user can try again.
    if (StartSetupWorker(params))
        m_running = TRUE;
    else
        m_started = FALSE;
}

LRESULT CSetupWizardDlg::OnSetupProgress(WPARAM code, LPARAM success)
{
    switch (code) {
    case kInstallStarted:
    case kUninstallStarted:
        ShowRunning(code == kInstallStarted);
        break;
    case kInstallDone:
    case kUninstallDone:
        // A done report with any value other than 1 counts as a failure.
        if (success == 1)
            ShowDone(code == kInstallDone);
        else
            ShowFailed(code == kInstallDone);
        break;
    case kInstallFailed:
    case kUninstallFailed:
        ShowFailed(code == kInstallFailed);
        break;
    default:
        break;
    }
    return 0;
}

void CSetupWizardDlg::ShowRunning(bool install)
{
    m_running = TRUE;
    m_progress.SetRange(0, 100);
    m_progress.SetStep(kProgressStep);
    m_progress.SetPos(0);
    m_progress.ShowWindow(SW_SHOW);
    m_start.EnableWindow(FALSE);
    m_cancel.EnableWindow(FALSE);
    // Disabled buttons do not stop Alt+F4 or the taskbar; for those, OnCancel checks m_running.
    m_close.EnableWindow(FALSE);
    SetLabelText(m_heading, install ? kTextInstallingHeading : kTextRemovingHeading);
    SetLabelText(m_body, install ? kTextInstallingBody : kTextRemovingBody);
    SetTimer(kProgressTimer, kProgressTickMs);
}

void CSetupWizardDlg::ShowDone(bool install)
{
    KillTimer(kProgressTimer);
    m_progress.SetPos(100);
    if (install) {
        // Makes OnOK read the check box. After an uninstall or a failure it stays 0 and the launch
        // flag is left alone.
        m_finished = 1;
        m_progress.ShowWindow(SW_HIDE);
        m_launch.ShowWindow(SW_SHOW);
        m_launch.SetCheck(1);
        SetLabelText(m_heading, kTextInstalledHeading);
    } else {
        SetLabelText(m_heading, kTextRemovedHeading);
    }
    SetLabelText(m_body, kTextFinishBody);
    ShowEndButtons();
}

void CSetupWizardDlg::ShowFailed(bool install)
{
    KillTimer(kProgressTimer);
    // Kept for RunFailed, which the creator of the dialog can ask after it has closed.
    m_runFailed = TRUE;
    SetLabelText(m_heading, install ? kTextInstallFailedHeading : kTextRemoveFailedHeading);
    SetLabelText(m_body, kTextFinishBody);
    ShowEndButtons();
}

void CSetupWizardDlg::ShowEndButtons()
{
    m_start.ShowWindow(SW_HIDE);
    m_cancel.EnableWindow(FALSE);
    m_close.EnableWindow(TRUE);
    m_finish.ShowWindow(SW_SHOW);
    // Enter now means Finish: the default until now, the start button, is hidden.
    SendMessage(DM_SETDEFID, IDOK);
    // The focus may still be on a control that is now hidden or disabled, so it moves to Finish,
    // which must already be visible to take it.
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_finish.GetSafeHwnd()), TRUE);
    // From here on OnOK and OnCancel can end the dialog again.
    m_running = FALSE;
}

LRESULT CSetupWizardDlg::OnTimer(WPARAM timerId, LPARAM)
{
    if (timerId == kProgressTimer && m_progress.GetPos() < kProgressHold)
        m_progress.StepIt();
    return Default();
}

void CSetupWizardDlg::OnOK()
{
    // Enter can arrive here as IDOK whatever the buttons show, so a run in progress is checked
    // again.
    if (m_running)
        return;
    if (m_finished)
        g_bLaunchApplication = m_launch.GetCheck() ? TRUE : FALSE;
    CDialog::OnOK();
}

void CSetupWizardDlg::OnCancel()
{
    if (m_running)
        return;
    CDialog::OnCancel();
}
