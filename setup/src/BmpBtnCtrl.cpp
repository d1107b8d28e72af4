/*
 * Paints a button from up to six pictures and keeps its hover and check state. LoadBitmaps needs
 * an attached window and comes first, since it records the button kind that drawing and clicks
 * depend on. Mouse messages change m_hover, and clicks reflected from the parent change m_check
 * through SetCheck; both ask for a repaint. DrawItem then combines those fields with the state
 * Windows passes in, picks a picture and draws it off screen.
 */
#include "BmpBtnCtrl.h"

#include <string>

namespace {

// The check box's and radio button's own background, the wizard's text panel.
const COLORREF kMarkBackground = RGB(71, 93, 173);
const int kPushCorner = 5;
const int kTextGap = 4;

bool Has(unsigned loaded, ButtonPicture picture)
{
    return (loaded >> static_cast<int>(picture)) & 1u;
}

ButtonPicture PushPicture(const ButtonLook& look)
{
    // The order is the priority: disabled beats pressed, and pressed beats hover.
    if (look.disabled)
        return ButtonPicture::Disabled;
    if (look.pressed)
        return ButtonPicture::Pressed;
    if (look.hover)
        return ButtonPicture::Hover;
    return ButtonPicture::Normal;
}

ButtonPicture MarkPicture(const ButtonLook& look)
{
    // Unlike a push button, a checked mark shows neither hover nor press, and hover beats pressed.
    // A checked box under the mouse gets Checked; an unchecked one that is both hovered and
    // pressed gets Hover.
    if (look.disabled && look.checked)
        return ButtonPicture::CheckedDisabled;
    if (look.disabled)
        return ButtonPicture::Disabled;
    if (look.checked)
        return ButtonPicture::Checked;
    if (look.hover)
        return ButtonPicture::Hover;
    if (look.pressed)
        return ButtonPicture::Pressed;
    return ButtonPicture::Normal;
}

int Width(const RECT& rect)
{
    return rect.right - rect.left;
}

int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

} // namespace

ButtonDrawing DrawingOfKind(int kind)
{
    switch (kind) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        return ButtonDrawing::Push;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        return ButtonDrawing::CheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return ButtonDrawing::Radio;
    // Other kinds, and the -1 that m_kind holds before LoadBitmaps, are not drawn at all.
    default:
        return ButtonDrawing::Nothing;
    }
}

ButtonPicture ChooseButtonPicture(ButtonDrawing drawing, const ButtonLook& look, unsigned loaded)
{
    ButtonPicture chosen = ButtonPicture::Normal;
    if (drawing == ButtonDrawing::Push)
        chosen = PushPicture(look);
    else if (drawing == ButtonDrawing::CheckBox || drawing == ButtonDrawing::Radio)
        chosen = MarkPicture(look);
    // With loaded equal to 1 only the normal picture exists, so a hovered button still gets
    // Normal.
    return Has(loaded, chosen) ? chosen : ButtonPicture::Normal;
}

CBmpBtnCtrl::~CBmpBtnCtrl() = default;

const RuntimeClass* CBmpBtnCtrl::GetRuntimeClass() const
{
    // Built on the first call and then shared, so its address stays the same, which IsKindOf
    // relies on.
    static const RuntimeClass kind = {"CBmpBtnCtrl", CButton::GetRuntimeClass()};
    return &kind;
}

const MessageMap* CBmpBtnCtrl::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        OnMessage<&CBmpBtnCtrl::OnMouseMove>(WM_MOUSEMOVE),
        OnMessage<&CBmpBtnCtrl::OnEraseBkgnd>(WM_ERASEBKGND),
        OnMessage<&CBmpBtnCtrl::OnMouseLeave>(WM_MOUSELEAVE),
        OnMessage<&CBmpBtnCtrl::OnMouseHover>(WM_MOUSEHOVER),
        // The check state is the control's own; the window reports it too.
        OnMessage<&CBmpBtnCtrl::OnGetCheck>(BM_GETCHECK),
    };
    static const MessageMap map = MakeMessageMap(CButton::GetMessageMap(), entries);
    return &map;
}

BOOL CBmpBtnCtrl::LoadBitmaps(UINT normal, UINT pressed, UINT hover, UINT checked, UINT disabled,
                              UINT checkedDisabled)
{
    // The kind must be read before BS_OWNERDRAW is added, because that overwrites the type bits:
    // an automatic check box's 3 becomes 0xB. The test for a negative value keeps the first answer
    // when pictures are loaded again.
    if (m_kind < 0)
        m_kind = static_cast<int>(GetStyle() & 0xFF);
    ModifyStyle(0, BS_OWNERDRAW);
    // Old pictures are dropped first, so one left out of a later call does not linger.
    for (CSkinBitmap& picture : m_pictures)
        picture.DeleteObject();
    if (!Picture(ButtonPicture::Normal).LoadBitmap(normal))
        return FALSE;
    // The order must follow ButtonPicture from Pressed on; index i goes to slot i + 1 because slot
    // 0 is Normal. A failed picture does not stop the rest from loading.
    const UINT others[] = {pressed, hover, checked, disabled, checkedDisabled};
    BOOL allLoaded = TRUE;
    for (int i = 0; i < 5; ++i)
        if (others[i] && !m_pictures[i + 1].LoadBitmap(others[i]))
            allLoaded = FALSE;
    return allLoaded;
}

void CBmpBtnCtrl::SizeToContent(int x, int y)
{
    SIZE size = GetBitmapSize();
    ButtonDrawing drawing = DrawingOfKind(m_kind);
    if (drawing == ButtonDrawing::CheckBox || drawing == ButtonDrawing::Radio) {
        RECT client;
        GetClientRect(&client);
        // The width builds on the client width at the time of the call. A 16 by 16 picture, a
        // client width of 120 and a menu check width of 15 give 16 + 120 - 15 + 2 = 123 by 20.
        size.cx += Width(client) - ::GetSystemMetrics(SM_CXMENUCHECK) + 2;
        size.cy += 4;
    }
    UINT flags = SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;
    if (x == 0 && y == 0)
        flags |= SWP_NOMOVE;
    SetWindowPos(nullptr, x, y, size.cx, size.cy, flags);
}

int CBmpBtnCtrl::GetCheck() const
{
    return m_check;
}

void CBmpBtnCtrl::SetCheck(int state)
{
    // A disabled button ignores the call, so its state has to be set before it is disabled.
    if (!IsWindowEnabled() || state == m_check)
        return;
    m_check = state;
    Repaint();
}

int CBmpBtnCtrl::GetButtonStyle() const
{
    return m_kind;
}

BOOL CBmpBtnCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The reflected click arrives before the parent's own handler runs, so that handler already
    // reads the new state. A check box toggles; a radio button is only switched on, and the other
    // buttons of its group are not touched here.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        ButtonDrawing drawing = DrawingOfKind(m_kind);
        if (drawing == ButtonDrawing::CheckBox)
            SetCheck(!GetCheck());
        else if (drawing == ButtonDrawing::Radio)
            SetCheck(1);
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

void CBmpBtnCtrl::DrawItem(LPDRAWITEMSTRUCT item)
{
    ButtonDrawing drawing = DrawingOfKind(m_kind);
    if (drawing == ButtonDrawing::Nothing)
        return;
    CDC target(item->hDC);
    RECT client;
    GetClientRect(&client);
    // Drawn off screen and copied in one go, so that the button never flickers.
    CDC memory;
    CBitmap canvas;
    // The canvas is made compatible with the target because a new memory DC holds a monochrome
    // bitmap, which would lose the colours.
    if (!memory.CreateCompatibleDC(&target) || !canvas.CreateCompatibleBitmap(target, Width(client), Height(client)))
        return;
    // Declared after the canvas and the DC, so the selections are destroyed before them; a bitmap
    // must not be deleted while it is selected.
    CSelection selectCanvas(memory, canvas);
    CSelection selectFont(memory, reinterpret_cast<HGDIOBJ>(::SendMessageW(GetParent(), WM_GETFONT, 0, 0)));
    if (drawing == ButtonDrawing::Push)
        DrawPushButton(memory, client, item->itemState);
    else if (drawing == ButtonDrawing::CheckBox)
        DrawCheckBox(memory, client, item->itemState);
    else
        DrawRadioButton(memory, client, item->itemState);
    target.BitBlt(0, 0, Width(client), Height(client), &memory, 0, 0, SRCCOPY);
}

unsigned CBmpBtnCtrl::LoadedPictures() const
{
    unsigned loaded = 0;
    for (int i = 0; i < kButtonPictureCount; ++i)
        if (m_pictures[i].IsLoaded())
            loaded |= 1u << i;
    // Normal and Disabled alone give bits 0 and 4, which is 17.
    return loaded;
}

ButtonLook CBmpBtnCtrl::LookFor(UINT state) const
{
    // Disabled and pressed come from the draw request; hover and check come from the object, as an
    // owner-drawn button keeps no check state.
    return {(state & ODS_DISABLED) != 0, (state & ODS_SELECTED) != 0, m_hover != 0, m_check != 0};
}

CSkinBitmap& CBmpBtnCtrl::ChosenPicture(UINT state)
{
    return Picture(ChooseButtonPicture(DrawingOfKind(m_kind), LookFor(state), LoadedPictures()));
}

COLORREF CBmpBtnCtrl::TextColour() const
{
    return IsWindowEnabled() ? RGB(255, 255, 255) : ::GetSysColor(COLOR_GRAYTEXT);
}

void CBmpBtnCtrl::DrawPushButton(CDC& dc, const RECT& client, UINT state)
{
    CSkinBitmap& picture = ChosenPicture(state);
    SIZE size = picture.GetSize();
    if (size.cx == Width(client) && size.cy == Height(client))
        picture.Draw(dc, 0, 0);
    else
        picture.DrawNineSlice(dc, client, kPushCorner, kPushCorner);

    ButtonLook look = LookFor(state);
    // Without a hover picture the normal one is shown, so for a focused button the missing focus
    // rectangle is what marks the hover.
    bool hoverWithoutPicture = look.hover && !Picture(ButtonPicture::Hover).IsLoaded() && !look.pressed &&
                               !look.disabled;
    if ((GetStyle() & WS_TABSTOP) && IsWindowEnabled() && (state & ODS_FOCUS) && !hoverWithoutPicture) {
        RECT focus = client;
        ::InflateRect(&focus, -1, -1);
        dc.DrawFocusRect(focus);
    }
    std::wstring text = GetWindowText();
    if (text.empty())
        return;
    dc.SetTextColor(TextColour());
    dc.SetBkMode(TRANSPARENT);
    RECT textRect = client;
    if (look.pressed)
        ::OffsetRect(&textRect, 1, 1);
    dc.DrawText(text.c_str(), -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

int CBmpBtnCtrl::DrawCheckMark(CDC& dc, const RECT& client, UINT state)
{
    // The new canvas has undefined content, so the whole area is filled before the mark is drawn.
    dc.FillSolidRect(client, kMarkBackground);
    CSkinBitmap& picture = ChosenPicture(state);
    // A client height of 20 and a picture height of 16 give a top of 10 - 8 = 2.
    int top = (client.top + client.bottom) / 2 - picture.GetSize().cy / 2;
    picture.Draw(dc, client.left, top);
    return top;
}

void CBmpBtnCtrl::DrawMarkText(CDC& dc, RECT textRect, UINT)
{
    dc.SetTextColor(TextColour());
    dc.SetBkMode(TRANSPARENT);
    std::wstring text = GetWindowText();
    dc.DrawText(text.c_str(), -1, &textRect, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CBmpBtnCtrl::DrawCheckBox(CDC& dc, const RECT& client, UINT state)
{
    int top = DrawCheckMark(dc, client, state);
    if (GetWindowTextLength() == 0)
        return;
    TEXTMETRICW metrics = {};
    dc.GetTextMetrics(&metrics);
    // The normal picture's width is used whichever picture is shown, so the text stays put. With a
    // 16 pixel picture at top 2 and a text height of 16, the text starts at x 20 and runs from 2
    // to 19, then moves up to 1 to 18.
    RECT textRect = {client.left + GetBitmapSize().cx + kTextGap, top, client.right,
                     top + metrics.tmHeight + 1};
    ::OffsetRect(&textRect, 0, -1);
    DrawMarkText(dc, textRect, state);
    if ((GetStyle() & WS_TABSTOP) && IsWindowEnabled() && (state & ODS_FOCUS)) {
        ::InflateRect(&textRect, 2, 1);
        dc.DrawFocusRect(textRect);
    }
}

void CBmpBtnCtrl::DrawRadioButton(CDC& dc, const RECT& client, UINT state)
{
    int top = DrawCheckMark(dc, client, state);
    // Unlike the check box, this does not ask for WS_TABSTOP, and a button without text gets its
    // focus rectangle around the picture.
    bool showsFocus = IsWindowEnabled() && (state & ODS_FOCUS);
    SIZE picture = GetBitmapSize();
    if (GetWindowTextLength() == 0) {
        if (showsFocus)
            dc.DrawFocusRect({client.left, top, client.left + picture.cx, top + picture.cy});
        return;
    }
    CFont font;
    // The size is in tenths of a point, so 90 is 9 points. The font is selected before the metrics
    // are read, so the rectangle fits this font and not the parent's.
    font.CreatePointFont(90, L"Arial", &dc);
    CSelection selectFont(dc, font);
    TEXTMETRICW metrics = {};
    dc.GetTextMetrics(&metrics);
    RECT textRect = {client.left + picture.cx + kTextGap, top, client.right, top + metrics.tmHeight + 1};
    DrawMarkText(dc, textRect, state);
    if (showsFocus) {
        ::InflateRect(&textRect, 2, 1);
        dc.DrawFocusRect(textRect);
    }
}

LRESULT CBmpBtnCtrl::OnMouseMove(WPARAM, LPARAM)
{
    // Windows ends a tracking request once it has reported the leave, so one request serves each
    // visit. If the request fails, m_tracking stays 0 and the next move tries again.
    if (!m_tracking) {
        TRACKMOUSEEVENT tracking = {sizeof tracking, TME_HOVER | TME_LEAVE, m_hWnd, 1};
        m_tracking = ::TrackMouseEvent(&tracking) ? 1 : 0;
    }
    return Default();
}

LRESULT CBmpBtnCtrl::OnMouseHover(WPARAM, LPARAM)
{
    // Recorded even while disabled, though only an enabled button is repainted for it.
    m_hover = 1;
    if (IsWindowEnabled())
        Repaint();
    return 0;
}

LRESULT CBmpBtnCtrl::OnMouseLeave(WPARAM, LPARAM)
{
    m_hover = 0;
    m_tracking = 0;
    if (IsWindowEnabled())
        Repaint();
    return 0;
}

LRESULT CBmpBtnCtrl::OnEraseBkgnd(WPARAM, LPARAM)
{
    // Claims the background as erased; DrawItem covers the whole client area itself.
    return TRUE;
}

LRESULT CBmpBtnCtrl::OnGetCheck(WPARAM, LPARAM)
{
    return m_check ? BST_CHECKED : BST_UNCHECKED;
}

void CBmpBtnCtrl::Repaint()
{
    Invalidate(FALSE);
}
