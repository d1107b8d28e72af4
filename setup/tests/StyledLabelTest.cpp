// The styled label's text layout, gradient bands and font settings.
#include "StyledLabel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table below: flags is the exact value expected, so a surplus flag fails the row
// as well as a lacking one.
struct FlagsCase {
    DWORD style;
    const wchar_t* text;
    UINT flags;
};

TEST(DrawTextFlagsTest, FollowTheStaticStyle)
{
    // DT_LEFT is 0, so the left-aligned rows name no alignment flag. A tab adds DT_EXPANDTABS
    // except under SS_CENTERIMAGE, which also turns SS_LEFT and SS_RIGHT into DT_CENTER; a line
    // break in the text then leaves out DT_VCENTER and DT_SINGLELINE.
    const FlagsCase cases[] = {
        {SS_LEFT, L"words that wrap", DT_WORDBREAK},
        {SS_LEFT, L"a\ttab", DT_WORDBREAK | DT_EXPANDTABS},
        {SS_CENTER, L"centred", DT_CENTER | DT_WORDBREAK},
        {SS_RIGHT, L"right", DT_RIGHT | DT_WORDBREAK},
        {SS_LEFTNOWORDWRAP, L"one line", 0},
        {SS_LEFTNOWORDWRAP, L"a\ttab", DT_EXPANDTABS},
        {SS_SIMPLE, L"simple", DT_WORDBREAK},
        {SS_LEFT | SS_CENTERIMAGE, L"one line", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {SS_LEFT | SS_CENTERIMAGE, L"two\r\nlines", DT_CENTER},
        {SS_RIGHT | SS_CENTERIMAGE, L"a\ttab", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    };
    for (const FlagsCase& test : cases)
        EXPECT_EQ(DrawTextFlagsForStyle(test.style, test.text), test.flags)
            << "style " << test.style << " text " << std::string(test.text, test.text + wcslen(test.text));
}

TEST(GradientBandsTest, OneBandPerColumnAtMost)
{
    // 100 bands over the 50 columns from 10 to 60 would be half a pixel wide each, so 50 bands of
    // one column come back.
    std::vector<GradientBand> bands = GradientBands(RGB(0, 0, 0), RGB(100, 100, 100), 100, 10, 60);
    ASSERT_EQ(bands.size(), 50u);
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].left, 10 + static_cast<int>(i));
        EXPECT_EQ(bands[i].right, 11 + static_cast<int>(i));
    }
    EXPECT_EQ(bands.front().colour, RGB(0, 0, 0));
    // Band 25 of 50 lies halfway: 100 * 25 / 50 = 50.
    EXPECT_EQ(bands[25].colour, RGB(50, 50, 50));
}

TEST(GradientBandsTest, StepsHeldInFinerUnitsAndTheLastBandReachesTheEdge)
{
    // 10 pixels in 3 bands give a width of 3, and the last band takes the remaining pixel, from 6
    // to 10. Red falls by 255 / 3 = 85 a band, so the last band has 85 and not the end colour's 0.
    std::vector<GradientBand> bands = GradientBands(RGB(255, 0, 30), RGB(0, 255, 30), 3, 0, 10);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].colour, RGB(255, 0, 30));
    EXPECT_EQ(bands[1].colour, RGB(170, 85, 30));
    EXPECT_EQ(bands[2].colour, RGB(85, 170, 30));
    EXPECT_EQ(bands[0].right, 3);
    EXPECT_EQ(bands[2].left, 6);
    EXPECT_EQ(bands[2].right, 10);
}

TEST(GradientBandsTest, NothingWithoutWidthOrBands)
{
    EXPECT_TRUE(GradientBands(RGB(0, 0, 0), RGB(9, 9, 9), 100, 20, 20).empty());
    // A right edge left of the left edge counts as empty too.
    EXPECT_TRUE(GradientBands(RGB(0, 0, 0), RGB(9, 9, 9), 100, 20, 10).empty());
    EXPECT_TRUE(GradientBands(RGB(0, 0, 0), RGB(9, 9, 9), 0, 0, 10).empty());
}

TEST(StyledLabelFontTest, FaceNameKeepsItsFirst31Characters)
{
    CStyledLabel label;
    // lfFaceName holds 32 characters with its terminator. The x at index 30 is therefore the last
    // one kept and the y at index 31 the first one dropped.
    std::wstring longName(40, L'F');
    longName[30] = L'x';
    longName[31] = L'y';
    CStyledLabel& chained = label.SetFontName(longName.c_str(), ANSI_CHARSET);
    EXPECT_EQ(&chained, &label);
    EXPECT_EQ(std::wstring(label.GetLogFont().lfFaceName), longName.substr(0, 31));
    EXPECT_EQ(label.GetLogFont().lfCharSet, ANSI_CHARSET);
}

} // namespace
