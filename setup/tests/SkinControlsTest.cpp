// The skin pictures' drawing and the bitmap buttons: nine-slice stretching,
// the picture each state shows, the size a button takes from its picture,
// the check state kept by the control, and the window shape of a picture.
#include "BmpBtnCtrl.h"
#include "SkinBitmap.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// SourceColour gives a blue of 128 and this colour has 3, so a pixel the drawing left alone cannot
// be mistaken for one copied from the picture.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// A picture whose every pixel tells where it came from.
COLORREF SourceColour(int x, int y)
{
    // Ten steps per pixel keep neighbours apart, and the product must fit in a byte: a 20 pixel
    // picture ends at 190, while x = 26 would give 260 and wrap round to 4.
    return RGB(x * 10, y * 10, 128);
}

// The caller gets the bitmap handle and decides its lifetime; the device contexts used for
// painting are given back here.
HBITMAP MakeSourcePicture(int width, int height)
{
    HDC screen = GetDC(nullptr);
    // The screen's context sets the colour format. A new memory context holds a one-colour bitmap,
    // so a bitmap made compatible with that would lose the colours.
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(memory, x, y, SourceColour(x, y));
    // A bitmap can be selected into one device context at a time, so it has to leave this one
    // before the caller can draw from it.
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// A memory device context with a picture of its own, filled with kUntouched.
class Target {
public:
    Target(int width, int height) : dc_(CreateCompatibleDC(nullptr))
    {
        HDC screen = GetDC(nullptr);
        picture_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        // The bitmap that came with the context is kept for the destructor, which needs it to free
        // picture_. From here on the context draws into picture_, so the fill below must come
        // after this line.
        previous_ = SelectObject(dc_, picture_);
        RECT all = {0, 0, width, height};
        // The wrapper is a temporary, but dc_ is still needed after it by the tests, by At and by
        // the destructor.
        CDC(dc_).FillSolidRect(all, kUntouched);
    }
    // Windows does not delete a bitmap that is still selected, hence the order: put the earlier
    // one back, delete picture_, then delete the context.
    ~Target()
    {
        SelectObject(dc_, previous_);
        DeleteObject(picture_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Outside the bitmap GetPixel returns CLR_INVALID, which equals neither kUntouched nor a
    // source colour, so a wrong coordinate fails the comparison.
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HDC dc_;
    HBITMAP picture_;
    HGDIOBJ previous_;
};

struct NineSliceCase {
    const char* name;
    SIZE picture;
    SIZE target;
    // What DrawNineSlice must return; it also selects which pixels the test looks at.
    BOOL drawn;
};

class NineSliceTest : public ::testing::TestWithParam<NineSliceCase> {};

// Corners of 5 x 5 pixels stay as they are; the edges between them keep
// their depth; nothing is drawn when the corners would meet.
TEST_P(NineSliceTest, KeepsTheCornersAndDrawsNothingWhenTheyWouldMeet)
{
    const NineSliceCase& test = GetParam();
    CSkinBitmap picture;
    picture.Attach(MakeSourcePicture(test.picture.cx, test.picture.cy));
    Target target(test.target.cx, test.target.cy);
    CDC dc(target.dc());
    RECT rect = {0, 0, test.target.cx, test.target.cy};

    // Stops the test on a wrong answer, because the pixel checks below are chosen by test.drawn.
    ASSERT_EQ(picture.DrawNineSlice(dc, rect, 5, 5), test.drawn);

    int right = test.target.cx - 1;
    int bottom = test.target.cy - 1;
    int pictureRight = test.picture.cx - 1;
    int pictureBottom = test.picture.cy - 1;
    if (!test.drawn) {
        EXPECT_EQ(target.At(0, 0), kUntouched);
        EXPECT_EQ(target.At(right, bottom), kUntouched);
        return;
    }
    // Walks the diagonal of each corner inwards from the outermost pixel. For "Larger" at d = 4
    // the top right check reads target (35, 4) and expects source (15, 4), which is RGB(150, 40,
    // 128).
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(target.At(d, d), SourceColour(d, d)) << d;
        EXPECT_EQ(target.At(right - d, d), SourceColour(pictureRight - d, d)) << d;
        EXPECT_EQ(target.At(d, bottom - d), SourceColour(d, pictureBottom - d)) << d;
        EXPECT_EQ(target.At(right - d, bottom - d), SourceColour(pictureRight - d, pictureBottom - d)) << d;
    }
    // The top edge keeps its rows; only its columns stretch.
    EXPECT_EQ(GetGValue(target.At(test.target.cx / 2, 2)), GetGValue(SourceColour(0, 2)));
    // Stretched pixels have no single source pixel to compare with, so the full comparison is left
    // to cases of equal size, here "OneToOne".
    if (test.picture.cx != test.target.cx || test.picture.cy != test.target.cy)
        return;
    for (int y = 0; y < test.target.cy; ++y) {
        for (int x = 0; x < test.target.cx; ++x)
            ASSERT_EQ(target.At(x, y), SourceColour(x, y)) << x << "," << y;
    }
}

// The limits lie around 10, the width of two 5 pixel corners. At 10 no middle is left and nothing
// is drawn; at 11 one pixel remains and drawing succeeds. Width and height of both target and
// picture are tried at 10 separately, so that each check is seen to work by itself.
const NineSliceCase kNineSliceCases[] = {
    {"OneToOne", {20, 20}, {20, 20}, TRUE},
    {"Larger", {20, 20}, {40, 30}, TRUE},
    {"Smaller", {20, 20}, {12, 11}, TRUE},
    {"TargetTenWide", {20, 20}, {10, 30}, FALSE},
    {"TargetTenHigh", {20, 20}, {30, 10}, FALSE},
    {"PictureTenWide", {10, 20}, {40, 30}, FALSE},
    {"PictureTenHigh", {20, 10}, {40, 30}, FALSE},
    {"PictureElevenWide", {11, 11}, {40, 30}, TRUE},
};

INSTANTIATE_TEST_SUITE_P(Sizes, NineSliceTest, ::testing::ValuesIn(kNineSliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bit n says that the picture with enumerator value n is loaded; 0x3F sets bits 0 to 5, for the
// six pictures named in the cases below.
constexpr unsigned kAllPictures = 0x3F;
constexpr unsigned kNoHoverPicture = kAllPictures & ~(1u << static_cast<int>(ButtonPicture::Hover));
constexpr unsigned kNormalOnly = 1u << static_cast<int>(ButtonPicture::Normal);

struct PictureCase {
    ButtonDrawing drawing;
    // Its values are written in the order disabled, pressed, hover, checked.
    ButtonLook look;
    unsigned loaded;
    ButtonPicture expected;
};

// The order of precedence depends on the kind: pressed and hover together show Pressed on a push
// button but Hover on a check box. If the chosen picture is not loaded, the answer is Normal and
// not the next best state: a disabled, checked radio button with the normal picture alone shows
// Normal.
TEST(ChooseButtonPictureTest, EachKindShowsItsStateOrTheNormalPicture)
{
    const PictureCase cases[] = {
        // Push buttons: disabled before pressed before hover.
        {ButtonDrawing::Push, {false, false, false, false}, kAllPictures, ButtonPicture::Normal},
        {ButtonDrawing::Push, {false, false, true, false}, kAllPictures, ButtonPicture::Hover},
        {ButtonDrawing::Push, {false, true, true, false}, kAllPictures, ButtonPicture::Pressed},
        {ButtonDrawing::Push, {true, true, true, false}, kAllPictures, ButtonPicture::Disabled},
        {ButtonDrawing::Push, {false, false, false, true}, kAllPictures, ButtonPicture::Normal},
        {ButtonDrawing::Push, {false, false, true, false}, kNoHoverPicture, ButtonPicture::Normal},
        {ButtonDrawing::Push, {true, false, false, false}, kNormalOnly, ButtonPicture::Normal},
        // Check boxes and radio buttons: checked comes before hover and pressed.
        {ButtonDrawing::CheckBox, {false, true, true, true}, kAllPictures, ButtonPicture::Checked},
        {ButtonDrawing::CheckBox, {false, true, true, false}, kAllPictures, ButtonPicture::Hover},
        {ButtonDrawing::CheckBox, {false, true, false, false}, kAllPictures, ButtonPicture::Pressed},
        {ButtonDrawing::CheckBox, {true, false, false, true}, kAllPictures, ButtonPicture::CheckedDisabled},
        {ButtonDrawing::CheckBox, {true, false, false, false}, kAllPictures, ButtonPicture::Disabled},
        {ButtonDrawing::CheckBox, {false, false, true, false}, kNoHoverPicture, ButtonPicture::Normal},
        {ButtonDrawing::Radio, {false, false, true, true}, kAllPictures, ButtonPicture::Checked},
        {ButtonDrawing::Radio, {true, false, false, true}, kNormalOnly, ButtonPicture::Normal},
    };
    for (const PictureCase& test : cases) {
        // The rows have no names, so the message prints the whole input to tell which one failed.
        EXPECT_EQ(ChooseButtonPicture(test.drawing, test.look, test.loaded), test.expected)
            << "kind " << static_cast<int>(test.drawing) << " disabled " << test.look.disabled << " pressed "
            << test.look.pressed << " hover " << test.look.hover << " checked " << test.look.checked << " loaded "
            << test.loaded;
    }
}

TEST(DrawingOfKindTest, ButtonStylesDrawAsPushCheckOrRadio)
{
    EXPECT_EQ(DrawingOfKind(BS_PUSHBUTTON), ButtonDrawing::Push);
    EXPECT_EQ(DrawingOfKind(BS_DEFPUSHBUTTON), ButtonDrawing::Push);
    EXPECT_EQ(DrawingOfKind(BS_CHECKBOX), ButtonDrawing::CheckBox);
    EXPECT_EQ(DrawingOfKind(BS_AUTOCHECKBOX), ButtonDrawing::CheckBox);
    EXPECT_EQ(DrawingOfKind(BS_RADIOBUTTON), ButtonDrawing::Radio);
    EXPECT_EQ(DrawingOfKind(BS_AUTORADIOBUTTON), ButtonDrawing::Radio);
    EXPECT_EQ(DrawingOfKind(BS_GROUPBOX), ButtonDrawing::Nothing);
    // A value that is no button style must give Nothing too, rather than fall into one of the
    // drawn kinds.
    EXPECT_EQ(DrawingOfKind(-1), ButtonDrawing::Nothing);
}

// A parent window with an object of the class layer, so that the buttons'
// notifications are reflected to them, and one button in it.
class ButtonFixture : public ::testing::Test {
protected:
    // Both objects let go of their windows first, so that the messages sent during destruction no
    // longer reach them. Destroying the parent destroys the button with it. The handle is null if
    // MakeButton was not called or could not create the parent.
    void TearDown() override
    {
        button_.UnsubclassWindow();
        parent_.UnsubclassWindow();
        if (parentWindow_)
            DestroyWindow(parentWindow_);
    }

    // The button is created with its real kind in the style and subclassed afterwards, so
    // LoadBitmaps can still find that kind. The parent is never shown, so nothing appears on the
    // screen in spite of WS_VISIBLE on the button.
    void MakeButton(DWORD kind, int width, int height)
    {
        parentWindow_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parentWindow_, nullptr);
        ASSERT_TRUE(parent_.SubclassWindow(parentWindow_));
        HWND button = CreateWindowExW(0, L"BUTTON", L"Launch", WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, 10, 10,
                                      width, height, parentWindow_, reinterpret_cast<HMENU>(IDC_LAUNCH),
                                      GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button_.SubclassWindow(button));
    }

    RECT PlaceInParent() const
    {
        RECT rect;
        GetWindowRect(button_.GetSafeHwnd(), &rect);
        // GetWindowRect answers in screen coordinates, while SizeToContent is given a place in the
        // parent. The 2 makes the call convert the rectangle as two points, its top left and
        // bottom right corners.
        MapWindowPoints(nullptr, parentWindow_, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    // SendMessageW returns after the click has been handled, so the tests can read the new state
    // at once.
    void Click() { SendMessageW(button_.GetSafeHwnd(), BM_CLICK, 0, 0); }

    HWND parentWindow_ = nullptr;
    CWnd parent_;
    CBmpBtnCtrl button_;
};

struct SizeCase {
    const char* name;
    DWORD kind;
    SIZE templateSize;
    // Serves as the normal picture and also as the two that follow it in LoadBitmaps.
    UINT normal;
    UINT checked;
};

void PrintTo(const SizeCase& test, std::ostream* out)
{
    *out << test.name;
}

class SizeToContentTest : public ButtonFixture, public ::testing::WithParamInterface<SizeCase> {};

// A push button takes its picture's size; a check box or radio button adds
// room for its text: its width from before, less the check mark, plus 2,
// and 4 pixels of height.
TEST_P(SizeToContentTest, TakesThePictureSizeAndRoomForTheText)
{
    const SizeCase& test = GetParam();
    MakeButton(test.kind, test.templateSize.cx, test.templateSize.cy);
    ASSERT_TRUE(button_.LoadBitmaps(test.normal, test.normal, test.normal, test.checked, 0, 0));
    // Given again, the pictures keep the kind that the first call saw.
    ASSERT_TRUE(button_.LoadBitmaps(test.normal, test.normal, test.normal, test.checked, 0, 0));
    EXPECT_EQ(button_.GetButtonStyle(), static_cast<int>(test.kind));
    // The window's own style now says owner-drawn, so the kind can no longer be read from it;
    // GetButtonStyle has to answer from what was remembered at the first call.
    EXPECT_EQ(GetWindowLongPtrW(button_.GetSafeHwnd(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

    RECT client;
    // Must be read before SizeToContent, since the expected width is worked out from the width the
    // button had until then.
    GetClientRect(button_.GetSafeHwnd(), &client);
    button_.SizeToContent(200, 235);

    SIZE picture = button_.GetBitmapSize();
    SIZE expected = picture;
    if (test.kind != BS_PUSHBUTTON)
        expected = {client.right - GetSystemMetrics(SM_CXMENUCHECK) + picture.cx + 2, picture.cy + 4};
    RECT placed = PlaceInParent();
    EXPECT_EQ(placed.left, 200);
    EXPECT_EQ(placed.top, 235);
    EXPECT_EQ(placed.right - placed.left, expected.cx);
    EXPECT_EQ(placed.bottom - placed.top, expected.cy);
    // Checks against fixed numbers, because the expectation above relies on the button's own
    // GetBitmapSize: 21 + 2 gives the 23 added to the width, and 24 + 4 the height of 28.
    if (test.kind == BS_AUTOCHECKBOX) {
        // The wizard's launch box: the picture is 21 x 24.
        EXPECT_EQ(placed.right - placed.left, client.right - GetSystemMetrics(SM_CXMENUCHECK) + 23);
        EXPECT_EQ(placed.bottom - placed.top, 28);
    }

    // Without a place the button keeps its position.
    button_.SizeToContent();
    EXPECT_EQ(PlaceInParent().left, 200);
}

// The push button's template size must have no effect on the result, whereas the 270 and 150 of
// the other two enter the expected width.
const SizeCase kSizeCases[] = {
    {"PushButton", BS_PUSHBUTTON, {75, 21}, IDB_BUTTON_NORMAL, 0},
    {"CheckBox", BS_AUTOCHECKBOX, {270, 18}, IDB_CHECK_UNCHECKED, IDB_CHECK_CHECKED},
    {"RadioButton", BS_AUTORADIOBUTTON, {150, 18}, IDB_CHECK_UNCHECKED, IDB_CHECK_CHECKED},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SizeToContentTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClickCase {
    const char* name;
    DWORD kind;
    int afterOneClick;
    int afterTwoClicks;
};

void PrintTo(const ClickCase& test, std::ostream* out)
{
    *out << test.name;
}

class CheckStateTest : public ButtonFixture, public ::testing::WithParamInterface<ClickCase> {};

// The control keeps its own check state: a click toggles a check box and
// always checks a radio button; a disabled control keeps its state.
TEST_P(CheckStateTest, ClicksSetTheStateThatTheControlKeeps)
{
    const ClickCase& test = GetParam();
    MakeButton(test.kind, 150, 18);
    ASSERT_TRUE(button_.LoadBitmaps(IDB_CHECK_UNCHECKED, 0, 0, IDB_CHECK_CHECKED, 0, 0));

    Click();
    EXPECT_EQ(button_.GetCheck(), test.afterOneClick);
    // The message has to agree with the method. A standard owner-drawn button answers BM_GETCHECK
    // with 0, so a 1 shows that the control itself replies.
    EXPECT_EQ(SendMessageW(button_.GetSafeHwnd(), BM_GETCHECK, 0, 0), test.afterOneClick);
    Click();
    EXPECT_EQ(button_.GetCheck(), test.afterTwoClicks);

    EnableWindow(button_.GetSafeHwnd(), FALSE);
    // Asks for the opposite of the present state, so that an accepted change would show: the check
    // box is at 0 and is asked for 1, the radio button is at 1 and is asked for 0.
    button_.SetCheck(!test.afterTwoClicks);
    EXPECT_EQ(button_.GetCheck(), test.afterTwoClicks);
}

// The second click tells the kinds apart: it clears the check box and leaves the radio button
// checked. A push button stays at 0 throughout.
const ClickCase kClickCases[] = {
    {"CheckBox", BS_AUTOCHECKBOX, 1, 0},
    {"RadioButton", BS_AUTORADIOBUTTON, 1, 1},
    {"PushButton", BS_PUSHBUTTON, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CheckStateTest, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The wizard's picture is magenta outside its rounded shape.
TEST(SkinRegionTest, LeavesOutTheKeyColourOutsideTheBorder)
{
    CSkinBitmap background(IDB_BACKGROUND);
    ASSERT_TRUE(background.IsLoaded());
    SIZE size = background.GetSize();
    EXPECT_EQ(size.cx, 584);
    EXPECT_EQ(size.cy, 411);

    RECT noBorder = {};
    // The corner pixels (0, 0) and (583, 410) carry the key colour and fall outside the shape. The
    // point (6, 6) is already within the rounding, and the middle of the top edge belongs to the
    // shape.
    HRGN shape = background.CreateRegion(RGB(255, 0, 255), noBorder);
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(PtInRegion(shape, 0, 0));
    EXPECT_FALSE(PtInRegion(shape, size.cx - 1, size.cy - 1));
    EXPECT_TRUE(PtInRegion(shape, 6, 6));
    EXPECT_TRUE(PtInRegion(shape, size.cx / 2, 0));
    EXPECT_TRUE(PtInRegion(shape, size.cx / 2, size.cy / 2));

    RECT topLeft = {0, 0, 20, 20};
    // With this rectangle the magenta pixel at (0, 0) stays in the shape, while the one at the
    // other end of the top row, (583, 0), is still left out.
    shape = background.CreateRegion(RGB(255, 0, 255), topLeft);
    EXPECT_TRUE(PtInRegion(shape, 0, 0));
    EXPECT_FALSE(PtInRegion(shape, size.cx - 1, 0));

    CSkinBitmap whole(IDB_BACKGROUND);
    // CLR_INVALID matches no pixel, so nothing is cut out and the magenta corner belongs to the
    // shape.
    shape = whole.CreateRegion(CLR_INVALID, noBorder);
    EXPECT_TRUE(PtInRegion(shape, 0, 0));
    RECT box = {};
    GetRgnBox(shape, &box);
    // A region's box excludes its right and bottom edges, so 584 and 411 mean that the last pixel
    // covered is (583, 410).
    EXPECT_EQ(box.right, size.cx);
    EXPECT_EQ(box.bottom, size.cy);
}

} // namespace
