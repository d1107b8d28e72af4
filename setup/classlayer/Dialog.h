#pragma once
// A modal dialog built from a dialog template of the program's resources.
// Its controls are member objects that DoDataExchange attaches to the
// template's items; IDOK and IDCANCEL end it through OnOK and OnCancel.
#include "Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog until EndDialog; the result EndDialog was given, or -1
    // when the dialog could not be made.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

protected:
    // After the window and its items exist: attaches the member controls.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* exchange);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    const MessageMap* GetMessageMap() const override;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    CWnd* m_parent;
};
