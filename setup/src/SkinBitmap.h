#pragma once
// A picture of the wizard's skin with its drawing operations: at its own
// size, stretched, or stretched in the middle only, keeping its corners.
#include "Gdi.h"

class CSkinBitmap : public CBitmap {
public:
    CSkinBitmap() = default;
    // Loads the bitmap resource at once.
    explicit CSkinBitmap(UINT resourceId);
    ~CSkinBitmap() override;

    BOOL IsLoaded() const { return m_hObject != nullptr; }
    SIZE GetSize() const;
    // Copies the whole picture at its own size to x, y.
    BOOL Draw(CDC& dc, int x, int y);
    BOOL StretchDraw(CDC& dc, const RECT& rect);
    // Draws the picture into rect so that its corners (cx wide, cy high)
    // keep their size and only the parts between them stretch. FALSE, and
    // nothing drawn, when the corners would meet in the picture or in rect.
    BOOL DrawNineSlice(CDC& dc, const RECT& rect, int cx, int cy);
    // The region of the picture's pixels that differ from transparent
    // (CLR_INVALID: the whole picture). With a non-empty border, the part
    // inside it stays whole. The region stays the picture's.
    HRGN CreateRegion(COLORREF transparent, const RECT& border);

private:
    CRgn m_region;
};
