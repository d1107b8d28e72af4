#pragma once
// Owners of GDI objects and device contexts. Each object releases what it
// made itself; a handle it was only lent stays with its owner.
#include <windows.h>

#include <vector>

class CWnd;

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Takes over a handle; the object then deletes it.
    BOOL Attach(HGDIOBJ object);
    // Gives the handle away without deleting it.
    HGDIOBJ Detach();
    BOOL DeleteObject();

protected:
    HGDIOBJ m_hObject = nullptr;
};

class CDC;

class CBitmap : public CGdiObject {
public:
    // Loads a bitmap resource of the program.
    BOOL LoadBitmap(UINT resourceId);
    BOOL CreateCompatibleBitmap(CDC& dc, int width, int height);
    int GetBitmap(BITMAP* description) const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW& description);
    // A font of the face at a size in tenths of a point, for the screen
    // (or for dc when one is given).
    BOOL CreatePointFont(int tenthsOfPoint, const wchar_t* faceName, CDC* dc = nullptr);
    int GetLogFont(LOGFONTW* description) const;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    BOOL CreateSolidBrush(COLORREF colour);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CPen : public CGdiObject {
public:
    BOOL CreatePen(int style, int width, COLORREF colour);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

// A device context. One made by CreateCompatibleDC is deleted with the
// object; one that is lent (the constructor from a handle) is not.
class CDC {
public:
    CDC() = default;
    explicit CDC(HDC lent) : m_hDC(lent) {}
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    BOOL CreateCompatibleDC(CDC* dc);
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD operation);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight, DWORD operation);
    void FillSolidRect(const RECT& rect, COLORREF colour);
    void FillRect(const RECT& rect, HBRUSH brush) { ::FillRect(m_hDC, &rect, brush); }
    BOOL Rectangle(int left, int top, int right, int bottom) { return ::Rectangle(m_hDC, left, top, right, bottom); }
    int DrawText(const wchar_t* text, int length, RECT* rect, UINT format);
    BOOL TextOut(int x, int y, const wchar_t* text, int length) { return ::TextOutW(m_hDC, x, y, text, length); }
    void DrawFocusRect(const RECT& rect) { ::DrawFocusRect(m_hDC, &rect); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL GetTextMetrics(TEXTMETRICW* metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
    UINT SetTextAlign(UINT alignment) { return ::SetTextAlign(m_hDC, alignment); }
    POINT SetViewportOrg(int x, int y);
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

protected:
    HDC m_hDC = nullptr;

private:
    bool m_owned = false;
};

// The device context of a WM_PAINT: BeginPaint at construction, EndPaint at
// destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    HWND m_window;
};

// The client-area device context of a window, released at destruction.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

private:
    HWND m_window;
};

// Selects an object into a device context for the lifetime of the
// selection and puts the previous one back afterwards.
class CSelection {
public:
    CSelection(CDC& dc, HGDIOBJ object) : m_dc(dc), m_previous(object ? dc.SelectObject(object) : nullptr) {}
    ~CSelection()
    {
        if (m_previous)
            m_dc.SelectObject(m_previous);
    }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

private:
    CDC& m_dc;
    HGDIOBJ m_previous;
};

// The pixels of a bitmap as 0x00RRGGBB values, rows from the top; empty
// when the bitmap cannot be read.
struct CBitmapPixels {
    explicit CBitmapPixels(HBITMAP bitmap);
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }

    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

// A region that is the union of the rectangles; null when none can be made.
HRGN RegionOfRects(const RECT* rects, DWORD count, int width, int height);

// The red, green and blue of a COLORREF as a 0x00RRGGBB pixel value.
inline DWORD PixelOf(COLORREF colour)
{
    return (static_cast<DWORD>(GetRValue(colour)) << 16) | (static_cast<DWORD>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

// A region made of one-pixel-high rectangles, one for each run of
// consecutive pixels in a row that keep(x, y, colour) accepts; colours are
// 0x00RRGGBB. Null when the bitmap cannot be read.
template <class Keep>
HRGN RegionOfPixelRuns(HBITMAP bitmap, Keep keep)
{
    CBitmapPixels picture(bitmap);
    if (picture.pixels.empty())
        return nullptr;
    std::vector<RECT> runs;
    for (int y = 0; y < picture.height; ++y) {
        int x = 0;
        while (x < picture.width) {
            while (x < picture.width && !keep(x, y, picture.At(x, y)))
                ++x;
            int start = x;
            while (x < picture.width && keep(x, y, picture.At(x, y)))
                ++x;
            if (x > start)
                runs.push_back({start, y, x, y + 1});
        }
    }
    return RegionOfRects(runs.data(), static_cast<DWORD>(runs.size()), picture.width, picture.height);
}
