#pragma once
// Windows as objects: a CWnd is attached to a window by subclassing it, so
// that the window's messages reach the object's message map first and go on
// to the window's own procedure when the map has no entry for them (or the
// handler calls Default()). Notifications that a control sends its parent
// (WM_COMMAND, WM_DRAWITEM) are first reflected to the control's object.
#include <windows.h>

#include <cstddef>
#include <string>

class CWnd;

// A handler of one message; the map entries below make them from members.
using MessageHandler = LRESULT (*)(CWnd& window, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;
    UINT notifyCode; // WM_COMMAND: the notification code (BN_CLICKED)
    UINT controlId;  // WM_COMMAND: the control's id
    MessageHandler handler;
};

// The entries of one class and the map of its base class.
struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;
    size_t count;
};

namespace message_map_detail {

template <class Member>
struct Handler;

// void Handler(): the message's answer is 0.
template <class T>
struct Handler<void (T::*)()> {
    template <void (T::*member)()>
    static LRESULT Call(CWnd& window, WPARAM, LPARAM)
    {
        (static_cast<T&>(window).*member)();
        return 0;
    }
};

// LRESULT Handler(WPARAM, LPARAM): the message as it came.
template <class T>
struct Handler<LRESULT (T::*)(WPARAM, LPARAM)> {
    template <LRESULT (T::*member)(WPARAM, LPARAM)>
    static LRESULT Call(CWnd& window, WPARAM wParam, LPARAM lParam)
    {
        return (static_cast<T&>(window).*member)(wParam, lParam);
    }
};

} // namespace message_map_detail

// An entry that sends message to a member of the class.
template <auto member>
constexpr MessageMapEntry OnMessage(UINT message)
{
    return {message, 0, 0, &message_map_detail::Handler<decltype(member)>::template Call<member>};
}

// An entry for a control's notification (WM_COMMAND with the code and id).
template <auto member>
constexpr MessageMapEntry OnControl(UINT notifyCode, UINT controlId)
{
    return {WM_COMMAND, notifyCode, controlId, &message_map_detail::Handler<decltype(member)>::template Call<member>};
}

template <size_t N>
constexpr MessageMap MakeMessageMap(const MessageMap* base, const MessageMapEntry (&entries)[N])
{
    return {base, entries, N};
}

// The run-time class of an object: its name and its base class.
struct RuntimeClass {
    const char* className;
    const RuntimeClass* base;
};

// Attaches member controls to the items of a dialog template.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Subclasses the dialog item controlId with control, once.
void DDX_Control(CDataExchange* exchange, int controlId, CWnd& control);

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    virtual const RuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const RuntimeClass* wanted) const;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to a window by this class layer, or null.
    static CWnd* FromHandlePermanent(HWND window);

    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT controlId, CWnd* parent);
    HWND UnsubclassWindow();

    // Window services used by the controls and dialogs.
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int controlId) const { return ::GetDlgItem(m_hWnd, controlId); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    int GetWindowText(wchar_t* text, int capacity) const { return ::GetWindowTextW(m_hWnd, text, capacity); }
    std::wstring GetWindowText() const;
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
    }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR timerId, UINT milliseconds) { return ::SetTimer(m_hWnd, timerId, milliseconds, nullptr); }
    BOOL KillTimer(UINT_PTR timerId) { return ::KillTimer(m_hWnd, timerId); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    // Removes and adds style bits; with frameFlags (SWP_DRAWFRAME, ...) the
    // frame is brought up to date too.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT frameFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT frameFlags = 0);
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    int SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }
    HICON SetIcon(HICON icon, BOOL big)
    {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }

    HWND m_hWnd = nullptr;

protected:
    // Called when the object is attached to its window, before the window's
    // messages start to reach it.
    virtual void PreSubclassWindow() {}
    // Every message of the window: the message map, then the window's own
    // procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // A notification that the control sent its parent, reflected back to
    // the control; TRUE when the control handled it (then the parent does not).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual const MessageMap* GetMessageMap() const;

    // The message being handled, passed on to the window's own procedure.
    LRESULT Default();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    const MessageMapEntry* FindEntry(UINT message, WPARAM wParam) const;

    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    WNDPROC m_superProc = nullptr;
    CurrentMessage m_current = {};
};
