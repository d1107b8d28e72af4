#pragma once
// A static text control that draws its own text: in a colour and font of
// its choice, over a solid or gradient background or transparently over its
// parent, optionally flashing, raised or sunken, rotated, or as a web or
// mail link. Every setter returns the label, so that settings chain.
#include "Controls.h"
#include "Gdi.h"

#include <string>
#include <vector>

// The draw-text flags of a static control's style for its text.
UINT DrawTextFlagsForStyle(DWORD style, const wchar_t* text);

// One band of a left-to-right gradient: columns [left, right) in colour.
struct GradientBand {
    int left;
    int right;
    COLORREF colour;
};

// The bands of a gradient from one colour to another over left..right, at
// most maxBands of them and at most one per column.
std::vector<GradientBand> GradientBands(COLORREF from, COLORREF to, int maxBands, int left, int right);

class CStyledLabel : public CStatic {
public:
    // What a click on a label with the notify flag sends its parent (WM_NOTIFY).
    static constexpr UINT kClickNotification = 0x8200;

    CStyledLabel();
    ~CStyledLabel() override;

    virtual CStyledLabel& SetBkColor(COLORREF background, COLORREF second = 0, int gradientMode = 0);
    virtual CStyledLabel& SetTextColor(COLORREF colour);
    virtual CStyledLabel& SetText(const wchar_t* text);
    virtual CStyledLabel& SetFontBold(BOOL on);
    virtual CStyledLabel& SetFontName(const wchar_t* faceName, BYTE characterSet = ANSI_CHARSET);
    virtual CStyledLabel& SetFontUnderline(BOOL on);
    virtual CStyledLabel& SetFontItalic(BOOL on);
    virtual CStyledLabel& SetFontSize(int points);
    virtual CStyledLabel& SetSunken(BOOL on);
    virtual CStyledLabel& SetBorder(BOOL on);
    virtual CStyledLabel& SetTransparent(BOOL on);
    virtual CStyledLabel& FlashText(BOOL on);
    virtual CStyledLabel& FlashBackground(BOOL on);
    virtual CStyledLabel& SetLink(BOOL on, BOOL notifyParent);
    virtual CStyledLabel& SetLinkCursor(HCURSOR cursor);
    virtual CStyledLabel& SetText3D(BOOL on, int kind = 0);
    virtual CStyledLabel& SetRotationAngle(int degrees, BOOL on);
    virtual CStyledLabel& Set3DHighlightColor(COLORREF colour);
    virtual CStyledLabel& SetLogFont(const LOGFONTW& description);
    virtual CStyledLabel& SetMailLink(BOOL on, BOOL notifyParent);
    virtual CStyledLabel& SetLinkUrl(const wchar_t* address);

    const LOGFONTW& GetLogFont() const { return m_logFont; }
    // Redraws the label at once and then the part of the parent beneath it,
    // so that a transparent label's background is painted again.
    void RedrawInParent();

protected:
    const MessageMap* GetMessageMap() const override;
    void PreSubclassWindow() override;

    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    void OnSysColorChange();
    void OnPaint();
    LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);

private:
    void RebuildFont();
    void StopFlashTimer();
    void StartFlashTimer(int mode);
    void PaintLabel(CDC& dc, const RECT& client);
    void FillBackground(CDC& dc, const RECT& client);
    void DrawGradient(CDC& dc, const RECT& client);
    void DrawLabelText(CDC& dc, RECT client, const std::wstring& text);
    HBRUSH FillBrush() const;
    void OpenLink();

    COLORREF m_textColour;
    COLORREF m_highlightColour = RGB(255, 255, 255);
    CBrush m_faceBrush;
    CBrush m_backgroundBrush;
    LOGFONTW m_logFont = {};
    CFont m_font;
    int m_flashPhase = 0;
    int m_flashTimerRunning = 0;
    int m_linkType = 0;
    int m_transparent = 0;
    int m_text3D = 0;
    int m_notifyParent = 0;
    int m_rotated = 0;
    int m_flashMode = 0;
    HCURSOR m_linkCursor = nullptr;
    int m_3DKind = 0;
    int m_gradientMode = 0;
    COLORREF m_secondColour = 0;
    COLORREF m_backgroundColour = 0;
    std::wstring m_linkTarget;
};
