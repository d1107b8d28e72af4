#pragma once
// The setup program's only window: a skinned, frameless dialog that shows
// what is about to happen (install or uninstall), runs it on a worker thread
// with a progress bar, and ends with Finish and, after an install, a check
// box that starts the manager.
#include "BmpBtnCtrl.h"
#include "Dialog.h"
#include "SkinBitmap.h"
#include "StyledLabel.h"

// Set by Finish after an install: the start-up then starts the manager.
extern BOOL g_bLaunchApplication;

class CSetupWizardDlg : public CDialog {
public:
    // mode: 0 install, 1 uninstall.
    CSetupWizardDlg(const wchar_t* sourceFolder, int mode, CWnd* parent = nullptr);

    // Whether a run was reported as failed.
    BOOL RunFailed() const { return m_runFailed; }

protected:
    const MessageMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* exchange) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnPaint();
    LRESULT OnQueryDragIcon(WPARAM wParam, LPARAM lParam);
    void OnStart();
    LRESULT OnSetupProgress(WPARAM code, LPARAM success);
    LRESULT OnTimer(WPARAM timerId, LPARAM lParam);
    LRESULT OnEraseBkgnd(WPARAM dc, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM point);
    void OnCloseButton();
    void OnClose();

    void LoadSkin();
    void InitTexts();
    void SetupWindowRegion();
    void LayoutControls();
    void StartWorker(int mode);

private:
    void ShowRunning(bool install);
    void ShowDone(bool install);
    void ShowFailed(bool install);
    void ShowEndButtons();
    void SetLabelText(CStyledLabel& label, UINT textId);
    SIZE SkinSize() const;

    BITMAP m_backgroundInfo = {};
    CBitmap m_background;
    wchar_t m_sourceFolder[MAX_PATH] = {};
    wchar_t m_caption[MAX_PATH] = {};
    int m_mode;
    int m_finished = 0;
    CBmpBtnCtrl m_launch;
    CBmpBtnCtrl m_close;
    CStyledLabel m_title;
    CProgressCtrl m_progress;
    CStyledLabel m_body;
    CBmpBtnCtrl m_finish;
    CBmpBtnCtrl m_cancel;
    CStyledLabel m_heading;
    CBmpBtnCtrl m_start;
    HICON m_hIcon;
    // From the start click until the run's done report: nothing ends the
    // dialog under the worker.
    BOOL m_started = FALSE;
    BOOL m_running = FALSE;
    BOOL m_runFailed = FALSE;
};
