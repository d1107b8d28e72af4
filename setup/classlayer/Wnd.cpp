/*
 * Ties C++ objects to existing windows and routes their messages. SubclassWindow stores the object
 * in a window property and swaps the window procedure; from then on a message enters
 * SubclassedWindowProc, which finds the object through that property and calls WindowProc. That
 * offers a notification to the control it came from, then searches the message map, and falls back
 * to the procedure saved in m_superProc. UnsubclassWindow undoes the attachment, either from the
 * destructor or after the window's last message.
 */
#include "Wnd.h"

namespace {

// The window property that leads from a window to its object.
const wchar_t kObjectProperty[] = L"ClassLayerWindowObject";

const RuntimeClass kWndClass = {"CWnd", nullptr};

} // namespace

void DDX_Control(CDataExchange* exchange, int controlId, CWnd& control)
{
    if (!control.GetSafeHwnd())
        control.SubclassDlgItem(static_cast<UINT>(controlId), exchange->m_pDlgWnd);
}

CWnd::~CWnd()
{
    // The window may outlive the object; it must not call into it then.
    UnsubclassWindow();
}

const RuntimeClass* CWnd::GetRuntimeClass() const
{
    return &kWndClass;
}

BOOL CWnd::IsKindOf(const RuntimeClass* wanted) const
{
    // Kinds are compared by address, not by name, so a class must return the same RuntimeClass
    // object each time. The null base of kWndClass ends the walk.
    for (const RuntimeClass* kind = GetRuntimeClass(); kind; kind = kind->base)
        if (kind == wanted)
            return TRUE;
    return FALSE;
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    return window ? static_cast<CWnd*>(::GetPropW(window, kObjectProperty)) : nullptr;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    // One object per window and one window per object: a second attachment would overwrite the
    // property and lose the first object's saved procedure.
    if (m_hWnd || !window || FromHandlePermanent(window))
        return FALSE;
    // The property must be in place before the procedure is swapped, because SubclassedWindowProc
    // has no other way to find the object.
    if (!::SetPropW(window, kObjectProperty, this))
        return FALSE;
    m_hWnd = window;
    PreSubclassWindow();
    m_superProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassedWindowProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT controlId, CWnd* parent)
{
    return SubclassWindow(::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(controlId)));
}

HWND CWnd::UnsubclassWindow()
{
    // Kept in a local because the member is cleared before the handle is returned. A second call
    // finds null and does nothing.
    HWND window = m_hWnd;
    if (!window)
        return nullptr;
    if (m_superProc)
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    ::RemovePropW(window, kObjectProperty);
    m_superProc = nullptr;
    m_hWnd = nullptr;
    return window;
}

LRESULT CALLBACK CWnd::SubclassedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = FromHandlePermanent(window);
    if (!object)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // Messages nest (a handler may send others); Default() means the innermost.
    CurrentMessage outer = object->m_current;
    // The object is used again after WindowProc returns, so a handler must not destroy it.
    object->m_current = {message, wParam, lParam};
    LRESULT result = object->WindowProc(message, wParam, lParam);
    object->m_current = outer;
    // WM_NCDESTROY is the last message a window gets, so the object lets go only after handling
    // it.
    if (message == WM_NCDESTROY)
        object->UnsubclassWindow();
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Reflection comes first: if the child handles the notification, this window's own map entry
    // does not run.
    if (ReflectToChild(message, wParam, lParam, &result))
        return result;
    if (const MessageMapEntry* entry = FindEntry(message, wParam))
        return entry->handler(*this, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    HWND control = nullptr;
    // A WM_COMMAND from a menu or accelerator has a zero lParam and so no control to reflect to.
    if (message == WM_COMMAND && lParam)
        control = reinterpret_cast<HWND>(lParam);
    else if (message == WM_DRAWITEM && lParam) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_MENU)
            control = item->hwndItem;
    }
    CWnd* child = FromHandlePermanent(control);
    return child && child != this && child->OnChildNotify(message, wParam, lParam, result);
}

const MessageMapEntry* CWnd::FindEntry(UINT message, WPARAM wParam) const
{
    // The most derived map is searched first and the first match wins, so a derived entry hides
    // one of its base. For WM_COMMAND, wParam 0x000003E9 matches code 0 (BN_CLICKED) and id 1001.
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (size_t i = 0; i < map->count; ++i) {
            const MessageMapEntry& entry = map->entries[i];
            if (entry.message != message)
                continue;
            if (message != WM_COMMAND || (entry.notifyCode == HIWORD(wParam) && entry.controlId == LOWORD(wParam)))
                return &entry;
        }
    }
    return nullptr;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

const MessageMap* CWnd::GetMessageMap() const
{
    return nullptr;
}

LRESULT CWnd::Default()
{
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superProc)
        return ::CallWindowProcW(m_superProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

std::wstring CWnd::GetWindowText() const
{
    // One extra character holds the terminator: "Next" needs a buffer of 5 and is then cut back to
    // 4.
    std::wstring text(static_cast<size_t>(GetWindowTextLength()) + 1, L'\0');
    int length = GetWindowText(text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return text;
}

namespace {

BOOL ModifyLong(HWND window, int which, DWORD remove, DWORD add, UINT frameFlags)
{
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, which));
    // Bits are removed before others are added, so a bit in both masks ends up set: 5 with remove
    // 1 and add 2 gives 6.
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtrW(window, which, static_cast<LONG_PTR>(changed));
    if (frameFlags)
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | frameFlags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT frameFlags)
{
    return ModifyLong(m_hWnd, GWL_STYLE, remove, add, frameFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT frameFlags)
{
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, frameFlags);
}
