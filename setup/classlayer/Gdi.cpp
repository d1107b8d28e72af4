/*
 * Wraps GDI handles so that their release follows the lifetime of C++ objects. The create and load
 * methods of bitmaps, regions, fonts, brushes and pens hand their new handle to Attach, which
 * replaces the one held before. Device contexts differ in how they end: memory contexts are
 * deleted, window contexts released and paint contexts closed with EndPaint. The last part copies
 * a bitmap's pixels into memory and builds regions from lists of rectangles.
 */
#include "Gdi.h"

#include "WinApp.h"
#include "Wnd.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // The old handle goes first, so one object can be filled repeatedly. Attaching null after a
    // failed creation leaves the object empty and returns FALSE.
    DeleteObject();
    m_hObject = object;
    return object != nullptr;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach clears the member before the deletion, so a later call or the destructor can't delete
    // the same handle again.
    BOOL deleted = ::DeleteObject(Detach());
    return deleted;
}

BOOL CBitmap::LoadBitmap(UINT resourceId)
{
    return Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId)));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC& dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc, width, height));
}

int CBitmap::GetBitmap(BITMAP* description) const
{
    return m_hObject ? ::GetObjectW(m_hObject, sizeof(BITMAP), description) : 0;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CFont::CreateFontIndirect(const LOGFONTW& description)
{
    return Attach(::CreateFontIndirectW(&description));
}

BOOL CFont::CreatePointFont(int tenthsOfPoint, const wchar_t* faceName, CDC* dc)
{
    // Zeroing also terminates the face name, since the copy below leaves the last element
    // untouched.
    LOGFONTW description = {};
    description.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(description.lfFaceName, faceName, LF_FACESIZE - 1);
    HDC measuring = dc ? dc->GetSafeHdc() : ::GetDC(nullptr);
    // Tenths of a point to the device's pixels, then to logical units.
    POINT height = {0, ::MulDiv(::GetDeviceCaps(measuring, LOGPIXELSY), tenthsOfPoint, 720)};
    // DPtoLP applies the context's origins as well as its scale. Converting the point 0,0 too and
    // subtracting it leaves only the scaled height.
    POINT origin = {0, 0};
    ::DPtoLP(measuring, &height, 1);
    ::DPtoLP(measuring, &origin, 1);
    // A negative height selects by character height rather than cell height. At 96 pixels per inch
    // and one logical unit per pixel, 90 tenths of a point give 96 * 90 / 720 = 12, so lfHeight is
    // -12.
    description.lfHeight = -std::abs(height.y - origin.y);
    if (!dc)
        ::ReleaseDC(nullptr, measuring);
    return CreateFontIndirect(description);
}

int CFont::GetLogFont(LOGFONTW* description) const
{
    return m_hObject ? ::GetObjectW(m_hObject, sizeof(LOGFONTW), description) : 0;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    return Attach(::CreateSolidBrush(colour));
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    return Attach(::CreatePen(style, width, colour));
}

CDC::~CDC()
{
    // Paint and client contexts leave m_owned false; their own destructors have already given the
    // handle back by the time this runs.
    if (m_owned && m_hDC)
        ::DeleteDC(m_hDC);
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (m_owned && m_hDC)
        ::DeleteDC(m_hDC);
    // Without a source context the new one is compatible with the screen.
    m_hDC = ::CreateCompatibleDC(dc ? dc->GetSafeHdc() : nullptr);
    m_owned = m_hDC != nullptr;
    return m_owned;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD operation)
{
    return ::BitBlt(m_hDC, x, y, width, height, source ? source->GetSafeHdc() : nullptr, sourceX, sourceY,
                    operation);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight, DWORD operation)
{
    return ::StretchBlt(m_hDC, x, y, width, height, source ? source->GetSafeHdc() : nullptr, sourceX, sourceY,
                        sourceWidth, sourceHeight, operation);
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour)
{
    // An opaque text call with no characters paints just the rectangle in the background colour,
    // so no brush is needed. The previous colour is put back afterwards.
    COLORREF previous = ::SetBkColor(m_hDC, colour);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, previous);
}

int CDC::DrawText(const wchar_t* text, int length, RECT* rect, UINT format)
{
    return ::DrawTextW(m_hDC, text, length, rect, format);
}

POINT CDC::SetViewportOrg(int x, int y)
{
    POINT previous = {};
    ::SetViewportOrgEx(m_hDC, x, y, &previous);
    // Returning the old origin lets the caller restore it.
    return previous;
}

CPaintDC::CPaintDC(CWnd* window) : m_window(window->GetSafeHwnd())
{
    m_hDC = ::BeginPaint(m_window, &m_ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_window, &m_ps);
}

CClientDC::CClientDC(CWnd* window) : m_window(window->GetSafeHwnd())
{
    m_hDC = ::GetDC(m_window);
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_window, m_hDC);
}

CBitmapPixels::CBitmapPixels(HBITMAP bitmap)
{
    BITMAP description = {};
    // An early return leaves width and height at 0 and pixels empty, which RegionOfPixelRuns takes
    // as unreadable.
    if (!bitmap || !::GetObjectW(bitmap, sizeof description, &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0)
        return;
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = description.bmWidth;
    format.bmiHeader.biHeight = -description.bmHeight; // rows from the top
    format.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel, rows need no padding, so width times height DWORDs hold the whole
    // picture and At can index it directly.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> read(static_cast<size_t>(description.bmWidth) * static_cast<size_t>(description.bmHeight));
    HDC screen = ::GetDC(nullptr);
    int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(description.bmHeight), read.data(), &format,
                           DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // The members are set only after every row has arrived, so a partial read looks the same as
    // none.
    if (rows != description.bmHeight)
        return;
    // The top byte isn't part of the colour and may hold anything. Clearing it turns 0xFF102030
    // into 0x00102030, which compares equal to a PixelOf value.
    for (DWORD& pixel : read)
        pixel &= 0x00FFFFFF;
    width = description.bmWidth;
    height = description.bmHeight;
    pixels = std::move(read);
}

HRGN RegionOfRects(const RECT* rects, DWORD count, int width, int height)
{
    // The header is followed directly by the rectangles: two of them take 32 + 2 * 16 = 64 bytes.
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + count * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = count;
    header->nRgnSize = count * sizeof(RECT);
    header->rcBound = {0, 0, width, height};
    // With no rectangles the source pointer may be null, as from an empty vector, so the copy is
    // skipped.
    if (count)
        std::memcpy(data.data() + sizeof(RGNDATAHEADER), rects, count * sizeof(RECT));
    // The caller owns the returned region and has to delete it or pass it on, for instance to
    // CRgn::Attach.
    return ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
}
