/*
 * Keeps the label's appearance settings and paints from them. A typical setter stores its value,
 * rebuilds the font or brush it affects and calls RedrawInParent, which leads to OnPaint. There
 * PaintLabel fills the background and draws the text, on an off-screen bitmap or straight on the
 * window. Timer ticks and clicks arrive through the message map: a tick flips the flash phase and
 * repaints, a click notifies the parent or opens the link. PreSubclassWindow loads the font
 * description from the control, replacing font settings made before it.
 */
#include "StyledLabel.h"

#include <shellapi.h>

#include <cwchar>

namespace {

constexpr UINT_PTR kFlashTimer = 1;
constexpr UINT kFlashMs = 500;
constexpr int kMostGradientBands = 100;
constexpr int kFaceNameChars = 31;
constexpr DWORD kStaticTypeMask = 0x1F;

enum LinkType { kNoLink = 0, kWebLink = 1, kMailLink = 2 };
enum FlashMode { kNoFlash = 0, kFlashText = 1, kFlashBackground = 2 };

COLORREF BrushColour(HBRUSH brush)
{
    LOGBRUSH description = {};
    ::GetObjectW(brush, sizeof description, &description);
    return description.lbColor;
}

} // namespace

// SS_CENTERIMAGE is looked at first and overrides alignment, wrapping and tab expansion. DrawText
// honours DT_VCENTER only together with DT_SINGLELINE, so a text with a line break is centred
// across but starts at the top.
UINT DrawTextFlagsForStyle(DWORD style, const wchar_t* text)
{
    if (style & SS_CENTERIMAGE)
        return std::wcsstr(text, L"\r\n") ? DT_CENTER : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    UINT flags = DT_WORDBREAK;
    // The type bits hold one number, not separate flags, so they are compared as a whole: SS_ICON
    // is 3, which contains the bits of both SS_CENTER (1) and SS_RIGHT (2).
    switch (style & kStaticTypeMask) {
    case SS_CENTER:
        flags = DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        flags = DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        flags = 0;
        break;
    default:
        break;
    }
    if (std::wcschr(text, L'\t'))
        flags |= DT_EXPANDTABS;
    return flags;
}

// Cuts the width into equal bands and gives the last one the remainder: 10 columns in at most 4
// bands give widths 2, 2, 2 and 4. An empty range or a maxBands of zero or less yields no bands,
// which also keeps the divisions from a zero count.
std::vector<GradientBand> GradientBands(COLORREF from, COLORREF to, int maxBands, int left, int right)
{
    std::vector<GradientBand> bands;
    int width = right - left;
    int count = maxBands < width ? maxBands : width;
    if (count <= 0)
        return bands;
    int bandWidth = width / count;
    // Colour parts in units of 1/256, so that small steps add up.
    int parts[3] = {GetRValue(from) * 256, GetGValue(from) * 256, GetBValue(from) * 256};
    // Division truncates towards zero, so the sums never pass the end colour and stay within 0 to
    // 255. A part going from 0 to 255 in 4 bands steps by 65280 / 4 = 16320 and shows as 0, 63,
    // 127 and 191.
    const int steps[3] = {(GetRValue(to) - GetRValue(from)) * 256 / count,
                          (GetGValue(to) - GetGValue(from)) * 256 / count,
                          (GetBValue(to) - GetBValue(from)) * 256 / count};
    for (int band = 0; band < count; ++band) {
        int bandLeft = left + band * bandWidth;
        int bandRight = band == count - 1 ? right : bandLeft + bandWidth;
        bands.push_back({bandLeft, bandRight,
                         RGB(parts[0] / 256, parts[1] / 256, parts[2] / 256)});
        for (int part = 0; part < 3; ++part)
            parts[part] += steps[part];
    }
    return bands;
}

CStyledLabel::CStyledLabel() : m_textColour(::GetSysColor(COLOR_WINDOWTEXT))
{
    m_faceBrush.CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
}

CStyledLabel::~CStyledLabel()
{
    m_font.DeleteObject();
    m_faceBrush.DeleteObject();
    m_backgroundBrush.DeleteObject();
}

const MessageMap* CStyledLabel::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        OnMessage<&CStyledLabel::OnTimer>(WM_TIMER),
        OnMessage<&CStyledLabel::OnLButtonDown>(WM_LBUTTONDOWN),
        OnMessage<&CStyledLabel::OnSetCursor>(WM_SETCURSOR),
        OnMessage<&CStyledLabel::OnSysColorChange>(WM_SYSCOLORCHANGE),
        OnMessage<&CStyledLabel::OnPaint>(WM_PAINT),
        OnMessage<&CStyledLabel::OnEraseBkgnd>(WM_ERASEBKGND),
    };
    static const MessageMap map = MakeMessageMap(CStatic::GetMessageMap(), entries);
    return &map;
}

// Takes the font the control already has as the base that the font setters then alter field by
// field. GetFont gives null for a control that uses the system font, hence the stock object.
void CStyledLabel::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    HGDIOBJ font = GetFont();
    if (!font)
        font = ::GetStockObject(SYSTEM_FONT);
    ::GetObjectW(font, sizeof m_logFont, &m_logFont);
    RebuildFont();
}

// Painting selects m_font, not m_logFont, so each change of the description must be followed by
// this call. The old font is deleted first to free its GDI object.
void CStyledLabel::RebuildFont()
{
    m_font.DeleteObject();
    m_font.CreateFontIndirect(m_logFont);
}

void CStyledLabel::RedrawInParent()
{
    if (!m_hWnd)
        return;
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HWND parent = GetParent();
    if (!parent)
        return;
    RECT covered;
    GetWindowRect(&covered);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&covered), 2);
    ::InvalidateRect(parent, &covered, TRUE);
    ::UpdateWindow(parent);
}

CStyledLabel& CStyledLabel::SetBkColor(COLORREF background, COLORREF second, int gradientMode)
{
    m_backgroundColour = background;
    m_secondColour = second;
    m_gradientMode = gradientMode;
    // The brush exists only for a solid fill. A gradient makes its own brush for each band, so a
    // mode other than 0 leaves this one empty.
    m_backgroundBrush.DeleteObject();
    if (gradientMode == 0)
        m_backgroundBrush.CreateSolidBrush(background);
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::SetTextColor(COLORREF colour)
{
    m_textColour = colour;
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::SetText(const wchar_t* text)
{
    if (m_hWnd) {
        SetWindowText(text);
        RedrawInParent();
    }
    return *this;
}

CStyledLabel& CStyledLabel::SetFontBold(BOOL on)
{
    m_logFont.lfWeight = on ? FW_BOLD : FW_NORMAL;
    RebuildFont();
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::SetFontName(const wchar_t* faceName, BYTE characterSet)
{
    m_logFont.lfCharSet = characterSet;
    // wcsncpy writes no terminating zero when it stops at its limit of 31 characters, so the field
    // is cleared beforehand and its last place stays zero.
    std::wmemset(m_logFont.lfFaceName, L'\0', LF_FACESIZE);
    std::wcsncpy(m_logFont.lfFaceName, faceName, kFaceNameChars);
    RebuildFont();
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::SetFontUnderline(BOOL on)
{
    m_logFont.lfUnderline = on ? 1 : 0;
    RebuildFont();
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::SetFontItalic(BOOL on)
{
    m_logFont.lfItalic = on ? 1 : 0;
    RebuildFont();
    RedrawInParent();
    return *this;
}

// A throwaway font turns points into the logical height: CreatePointFont takes tenths of a point,
// so 12 is passed as 120. Just height and width are taken back, which keeps weight, slant,
// underline and rotation.
CStyledLabel& CStyledLabel::SetFontSize(int points)
{
    CFont sized;
    sized.CreatePointFont(points * 10, m_logFont.lfFaceName);
    LOGFONTW description = {};
    sized.GetLogFont(&description);
    m_logFont.lfHeight = description.lfHeight;
    m_logFont.lfWidth = description.lfWidth;
    RebuildFont();
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::SetSunken(BOOL on)
{
    if (on)
        ModifyStyleEx(0, WS_EX_STATICEDGE, SWP_DRAWFRAME);
    else
        ModifyStyleEx(WS_EX_STATICEDGE, 0, SWP_DRAWFRAME);
    return *this;
}

CStyledLabel& CStyledLabel::SetBorder(BOOL on)
{
    if (on)
        ModifyStyle(0, WS_BORDER, SWP_DRAWFRAME);
    else
        ModifyStyle(WS_BORDER, 0, SWP_DRAWFRAME);
    return *this;
}

CStyledLabel& CStyledLabel::SetTransparent(BOOL on)
{
    m_transparent = on ? 1 : 0;
    if (on)
        ModifyStyleEx(0, WS_EX_TRANSPARENT);
    else
        ModifyStyleEx(WS_EX_TRANSPARENT, 0);
    RedrawInParent();
    return *this;
}

void CStyledLabel::StopFlashTimer()
{
    if (m_flashTimerRunning)
        KillTimer(kFlashTimer);
    m_flashTimerRunning = 0;
}

// Callers stop a running timer first. Phase 0 is the one in which flashing text is hidden; nothing
// is repainted here, and the first tick, after half a second, moves on to phase 1.
void CStyledLabel::StartFlashTimer(int mode)
{
    m_flashPhase = 0;
    SetTimer(kFlashTimer, kFlashMs);
    m_flashTimerRunning = 1;
    m_flashMode = mode;
}

CStyledLabel& CStyledLabel::FlashText(BOOL on)
{
    StopFlashTimer();
    if (on) {
        StartFlashTimer(kFlashText);
    } else {
        m_flashMode = kNoFlash;
        // The text may have been hidden by the last tick.
        RedrawInParent();
    }
    return *this;
}

CStyledLabel& CStyledLabel::FlashBackground(BOOL on)
{
    StopFlashTimer();
    if (on)
        StartFlashTimer(kFlashBackground);
    return *this;
}

// A static control lets clicks fall through to its parent unless it has SS_NOTIFY, so without that
// style OnLButtonDown would not be reached.
CStyledLabel& CStyledLabel::SetLink(BOOL on, BOOL notifyParent)
{
    m_linkType = on ? kWebLink : kNoLink;
    m_notifyParent = notifyParent ? 1 : 0;
    if (m_linkType != kNoLink)
        ModifyStyle(0, SS_NOTIFY);
    else
        ModifyStyle(SS_NOTIFY, 0);
    return *this;
}

CStyledLabel& CStyledLabel::SetMailLink(BOOL on, BOOL notifyParent)
{
    // SetLink handles the style and the notify flag but marks a web link, so the type is changed
    // after it, not before.
    SetLink(on, notifyParent);
    if (on)
        m_linkType = kMailLink;
    return *this;
}

// A null address clears the target, and OpenLink then opens the label's own text. Only web links
// use the target.
CStyledLabel& CStyledLabel::SetLinkUrl(const wchar_t* address)
{
    m_linkTarget = address ? address : L"";
    return *this;
}

CStyledLabel& CStyledLabel::SetLinkCursor(HCURSOR cursor)
{
    m_linkCursor = cursor;
    return *this;
}

CStyledLabel& CStyledLabel::SetText3D(BOOL on, int kind)
{
    m_text3D = on ? 1 : 0;
    m_3DKind = kind;
    RedrawInParent();
    return *this;
}

// Font angles are in tenths of a degree: 90 degrees is stored as 900. Both fields get the same
// value, which the default graphics mode requires.
CStyledLabel& CStyledLabel::SetRotationAngle(int degrees, BOOL on)
{
    m_logFont.lfEscapement = degrees * 10;
    m_logFont.lfOrientation = degrees * 10;
    m_rotated = on ? 1 : 0;
    RebuildFont();
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::Set3DHighlightColor(COLORREF colour)
{
    m_highlightColour = colour;
    RedrawInParent();
    return *this;
}

CStyledLabel& CStyledLabel::SetLogFont(const LOGFONTW& description)
{
    m_logFont = description;
    RebuildFont();
    RedrawInParent();
    return *this;
}

LRESULT CStyledLabel::OnTimer(WPARAM, LPARAM)
{
    m_flashPhase = !m_flashPhase;
    RedrawInParent();
    return Default();
}

void CStyledLabel::OpenLink()
{
    std::wstring text = GetWindowText();
    if (m_linkType == kWebLink) {
        const std::wstring& target = m_linkTarget.empty() ? text : m_linkTarget;
        ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else if (m_linkType == kMailLink) {
        std::wstring mail = L"mailto:" + text;
        ::ShellExecuteW(nullptr, L"open", mail.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

// Notifying replaces opening: with m_notifyParent set, the link is left to the parent. SendMessage
// returns only after the parent has handled it, so the header may live on the stack.
LRESULT CStyledLabel::OnLButtonDown(WPARAM, LPARAM)
{
    if (m_notifyParent) {
        NMHDR header = {m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), kClickNotification};
        ::SendMessageW(GetParent(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    } else {
        OpenLink();
    }
    return Default();
}

LRESULT CStyledLabel::OnSetCursor(WPARAM, LPARAM)
{
    if (!m_linkCursor)
        return Default();
    ::SetCursor(m_linkCursor);
    return TRUE;
}

void CStyledLabel::OnSysColorChange()
{
    m_faceBrush.DeleteObject();
    m_faceBrush.CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    RedrawInParent();
}

LRESULT CStyledLabel::OnEraseBkgnd(WPARAM, LPARAM)
{
    // Reports the background as erased, because PaintLabel fills it itself; erasing here first
    // would cause flicker.
    return TRUE;
}

HBRUSH CStyledLabel::FillBrush() const
{
    return m_backgroundBrush.GetSafeHandle() ? static_cast<HBRUSH>(m_backgroundBrush.GetSafeHandle())
                                             : static_cast<HBRUSH>(m_faceBrush.GetSafeHandle());
}

void CStyledLabel::OnPaint()
{
    CPaintDC screen(this);
    RECT client;
    GetClientRect(&client);
    // An opaque label is drawn off screen and copied in one go; a
    // transparent one straight over what its parent painted.
    CDC memory;
    CBitmap canvas;
    // The bitmap is made to match the screen, since a fresh memory context holds a monochrome
    // bitmap and would give a monochrome canvas. If either step fails, the label is painted
    // directly.
    bool offScreen = !m_transparent && memory.CreateCompatibleDC(&screen) &&
                     canvas.CreateCompatibleBitmap(screen, client.right, client.bottom);
    if (!offScreen) {
        PaintLabel(screen, client);
        return;
    }
    // Declared after the bitmap and the memory context, so it goes out of scope before they do: a
    // bitmap must not be deleted while selected.
    CSelection selectCanvas(memory, canvas);
    PaintLabel(memory, client);
    screen.BitBlt(0, 0, client.right, client.bottom, &memory, 0, 0, SRCCOPY);
}

void CStyledLabel::PaintLabel(CDC& dc, const RECT& client)
{
    std::wstring text = GetWindowText();
    int previousMode = dc.SetBkMode(TRANSPARENT);
    COLORREF previousColour = dc.SetTextColor(m_textColour);
    CSelection selectFont(dc, m_font.GetSafeHandle());
    if (!m_transparent)
        FillBackground(dc, client);
    // In the hidden phase the text is still drawn, but in the colour of the fill brush.
    if (m_flashMode == kFlashText && m_flashPhase == 0)
        dc.SetTextColor(BrushColour(FillBrush()));
    DrawLabelText(dc, client, text);
    dc.SetBkMode(previousMode);
    dc.SetTextColor(previousColour);
}

void CStyledLabel::FillBackground(CDC& dc, const RECT& client)
{
    if (m_gradientMode)
        DrawGradient(dc, client);
    else
        dc.FillRect(client, FillBrush());
}

void CStyledLabel::DrawGradient(CDC& dc, const RECT& client)
{
    CPen noOutline;
    noOutline.CreatePen(PS_NULL, 0, 0);
    CSelection selectPen(dc, noOutline);
    for (const GradientBand& band : GradientBands(m_backgroundColour, m_secondColour, kMostGradientBands,
                                                  client.left, client.right)) {
        CBrush brush;
        brush.CreateSolidBrush(band.colour);
        CSelection selectBrush(dc, brush);
        // Without an outline a rectangle leaves out its right and bottom edge.
        dc.Rectangle(band.left, client.top, band.right + 1, client.bottom + 1);
    }
}

void CStyledLabel::DrawLabelText(CDC& dc, RECT client, const std::wstring& text)
{
    if (m_rotated) {
        UINT previousAlignment = dc.SetTextAlign(TA_BASELINE);
        // Moves the origin to the middle of the label, so that the text starts there and turns
        // about that point. The alignment style and the 3D copy play no part in this branch.
        POINT previousOrigin = dc.SetViewportOrg((client.right - client.left) / 2, (client.bottom - client.top) / 2);
        dc.TextOut(0, 0, text.c_str(), static_cast<int>(text.size()));
        dc.SetViewportOrg(previousOrigin.x, previousOrigin.y);
        dc.SetTextAlign(previousAlignment);
        return;
    }
    UINT flags = DrawTextFlagsForStyle(GetStyle(), text.c_str());
    dc.DrawText(text.c_str(), -1, &client, flags);
    if (!m_text3D)
        return;
    // The highlight is a second copy drawn over the first, one pixel up and left for kind 0, down
    // and right for any other.
    dc.SetTextColor(m_highlightColour);
    int offset = m_3DKind == 0 ? -1 : 1;
    ::OffsetRect(&client, offset, offset);
    dc.DrawText(text.c_str(), -1, &client, flags);
}
