#include "SkinBitmap.h"

namespace {

int Width(const RECT& rect)
{
    return rect.right - rect.left;
}

int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

// A memory device context holding a fresh picture of the given size.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    HGDIOBJ previous = nullptr;

    Canvas(CDC& target, int width, int height)
    {
        if (dc.CreateCompatibleDC(&target) && bitmap.CreateCompatibleBitmap(target, width, height)) {
            previous = dc.SelectObject(bitmap);
            // A shrunk band keeps its colours instead of mixing them.
            ::SetStretchBltMode(dc, COLORONCOLOR);
        }
    }
    ~Canvas()
    {
        if (previous)
            dc.SelectObject(previous);
    }
    bool Ready() const { return previous != nullptr; }
};

// Copies the picture's columns [from, from + width) to the columns
// [to, to + toWidth) of target, stretching when the widths differ; or the
// same for rows when vertical.
void CopyBand(CDC& target, CDC& source, int from, int width, int to, int toWidth, int across, bool vertical)
{
    if (width <= 0 || toWidth <= 0)
        return;
    if (vertical)
        target.StretchBlt(0, to, across, toWidth, &source, 0, from, across, width, SRCCOPY);
    else
        target.StretchBlt(to, 0, toWidth, across, &source, from, 0, width, across, SRCCOPY);
}

// Keeps the first and last `corner` columns (or rows) and stretches the middle.
void StretchMiddle(CDC& target, CDC& source, int sourceLength, int targetLength, int corner, int across,
                   bool vertical)
{
    CopyBand(target, source, 0, corner, 0, corner, across, vertical);
    CopyBand(target, source, corner, sourceLength - 2 * corner, corner, targetLength - 2 * corner, across, vertical);
    CopyBand(target, source, sourceLength - corner, corner, targetLength - corner, corner, across, vertical);
}

} // namespace

CSkinBitmap::CSkinBitmap(UINT resourceId)
{
    LoadBitmap(resourceId);
}

CSkinBitmap::~CSkinBitmap()
{
    m_region.DeleteObject();
    DeleteObject();
}

SIZE CSkinBitmap::GetSize() const
{
    BITMAP description = {};
    if (!GetBitmap(&description))
        return {0, 0};
    return {description.bmWidth, description.bmHeight};
}

BOOL CSkinBitmap::Draw(CDC& dc, int x, int y)
{
    SIZE size = GetSize();
    CDC memory;
    if (!IsLoaded() || !memory.CreateCompatibleDC(&dc))
        return FALSE;
    CSelection picture(memory, *this);
    return dc.BitBlt(x, y, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
}

BOOL CSkinBitmap::StretchDraw(CDC& dc, const RECT& rect)
{
    SIZE size = GetSize();
    CDC memory;
    if (IsLoaded() && memory.CreateCompatibleDC(&dc)) {
        CSelection picture(memory, *this);
        dc.StretchBlt(rect.left, rect.top, Width(rect), Height(rect), &memory, 0, 0, size.cx, size.cy, SRCCOPY);
    }
    return TRUE;
}

BOOL CSkinBitmap::DrawNineSlice(CDC& dc, const RECT& rect, int cx, int cy)
{
    SIZE size = GetSize();
    int width = Width(rect);
    int height = Height(rect);
    if (2 * cx >= width || 2 * cy >= height || 2 * cx >= size.cx || 2 * cy >= size.cy)
        return FALSE;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return FALSE;
    CSelection picture(memory, *this);
    // First the columns into a picture of the target's width, then its rows.
    Canvas wide(dc, width, size.cy);
    Canvas whole(dc, width, height);
    if (!wide.Ready() || !whole.Ready())
        return FALSE;
    StretchMiddle(wide.dc, memory, size.cx, width, cx, size.cy, false);
    StretchMiddle(whole.dc, wide.dc, size.cy, height, cy, width, true);
    dc.BitBlt(rect.left, rect.top, width, height, &whole.dc, 0, 0, SRCCOPY);
    return TRUE;
}

HRGN CSkinBitmap::CreateRegion(COLORREF transparent, const RECT& border)
{
    SIZE size = GetSize();
    if (transparent == CLR_INVALID) {
        if (!m_region.GetSafeHandle())
            m_region.CreateRectRgn(0, 0, size.cx, size.cy);
        return m_region;
    }
    DWORD key = PixelOf(transparent);
    if (::IsRectEmpty(&border)) {
        m_region.Attach(RegionOfPixelRuns(*this, [key](int, int, DWORD colour) { return colour != key; }));
        return m_region;
    }
    // The whole picture less the key-coloured pixels outside the border.
    HRGN outside = RegionOfPixelRuns(*this, [key, &border](int x, int y, DWORD colour) {
        POINT point = {x, y};
        return colour == key && !::PtInRect(&border, point);
    });
    m_region.CreateRectRgn(0, 0, size.cx, size.cy);
    if (outside) {
        ::CombineRgn(m_region, m_region, outside, RGN_DIFF);
        ::DeleteObject(outside);
    }
    return m_region;
}
