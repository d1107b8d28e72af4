/*
 * Runs a modal dialog by tying a C++ object to the window that Windows creates from a template.
 * DoModal passes the object through the creation parameter, and DialogProc subclasses the window
 * on WM_INITDIALOG before OnInitDialog fills the controls. After that, the message map leads the
 * OK and Cancel clicks to OnOK and OnCancel, which end the modal loop through EndDialog.
 */
#include "Dialog.h"

#include "WinApp.h"

#include <commctrl.h>

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

INT_PTR CDialog::DoModal()
{
    // Templates may hold common controls (the progress bar).
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    HWND owner = m_parent ? m_parent->GetSafeHwnd() : nullptr;
    return ::DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_templateId), owner, &CDialog::DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    // Every later message reaches the object through the subclassed window
    // first; the dialog manager's own handling is the default behind it.
    if (message != WM_INITDIALOG)
        return FALSE;
    // Only WM_INITDIALOG carries the pointer given to DialogBoxParamW; in other messages lParam
    // means something else.
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (!dialog->SubclassWindow(window)) {
        ::EndDialog(window, -1);
        return FALSE;
    }
    // TRUE lets the dialog manager set the initial focus; an override that sets the focus itself
    // returns FALSE.
    return dialog->OnInitDialog();
}

void CDialog::EndDialog(int result)
{
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

const MessageMap* CDialog::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        OnControl<&CDialog::OnOK>(BN_CLICKED, IDOK),
        OnControl<&CDialog::OnCancel>(BN_CLICKED, IDCANCEL),
    };
    // Chaining to the CWnd map keeps the base class's handlers reachable behind these two.
    static const MessageMap map = MakeMessageMap(CWnd::GetMessageMap(), entries);
    return &map;
}
