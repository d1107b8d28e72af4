#pragma once
// A button drawn entirely from pictures, one per visual state: a push
// button, a check box or a radio button, as its button style said when it
// was first given its pictures. It keeps its own check state.
#include "Controls.h"
#include "SkinBitmap.h"

// The pictures of a bitmap button, in the order of LoadBitmaps.
enum class ButtonPicture { Normal, Pressed, Hover, Checked, Disabled, CheckedDisabled };
constexpr int kButtonPictureCount = 6;

enum class ButtonDrawing { Push, CheckBox, Radio, Nothing };

// How the button kind (the low byte of the style) is drawn.
ButtonDrawing DrawingOfKind(int kind);

struct ButtonLook {
    bool disabled;
    bool pressed;
    bool hover;
    bool checked;
};

// The picture that shows the look; a state whose picture was not loaded
// (loaded has one bit per ButtonPicture) shows the normal picture.
ButtonPicture ChooseButtonPicture(ButtonDrawing drawing, const ButtonLook& look, unsigned loaded);

class CBmpBtnCtrl : public CButton {
public:
    CBmpBtnCtrl() = default;
    ~CBmpBtnCtrl() override;

    const RuntimeClass* GetRuntimeClass() const override;

    // Bitmap resource ids; 0 means none. FALSE when the normal picture or
    // any other requested one did not load.
    BOOL LoadBitmaps(UINT normal, UINT pressed, UINT hover, UINT checked, UINT disabled, UINT checkedDisabled);
    SIZE GetBitmapSize() const { return Picture(ButtonPicture::Normal).GetSize(); }
    // Sizes the control to its picture (with room for the text beside a
    // check mark) and moves it to x, y unless both are 0.
    virtual void SizeToContent(int x = 0, int y = 0);
    virtual int GetCheck() const;
    virtual void SetCheck(int state);
    virtual int GetButtonStyle() const;

protected:
    const MessageMap* GetMessageMap() const override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    void DrawPushButton(CDC& dc, const RECT& client, UINT state);
    void DrawCheckBox(CDC& dc, const RECT& client, UINT state);
    void DrawRadioButton(CDC& dc, const RECT& client, UINT state);

    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);

private:
    CSkinBitmap& Picture(ButtonPicture which) { return m_pictures[static_cast<int>(which)]; }
    const CSkinBitmap& Picture(ButtonPicture which) const { return m_pictures[static_cast<int>(which)]; }
    unsigned LoadedPictures() const;
    ButtonLook LookFor(UINT state) const;
    CSkinBitmap& ChosenPicture(UINT state);
    // The picture at the left edge, vertically centred; its top.
    int DrawCheckMark(CDC& dc, const RECT& client, UINT state);
    void DrawMarkText(CDC& dc, RECT textRect, UINT state);
    COLORREF TextColour() const;
    void Repaint();

    CSkinBitmap m_pictures[kButtonPictureCount];
    int m_hover = 0;
    int m_tracking = 0;
    int m_check = 0;
    int m_kind = -1;
};
