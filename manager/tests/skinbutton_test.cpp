// SkinButton: the face follows pointer and mouse button without a latch;
// the caption is drawn over the face, and nothing without pictures.
#include "button_test_support.h"
#include "skinbutton.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Plays pointer steps on a button with red, green and blue faces and reads the face back from the
// colour painted at its centre, one test for each table row. The caption is tested by counting
// pixels that differ from the corner of the grabbed button, which tells a plain face from one with
// marks without comparing exact glyphs. Two further tests send events to a button that has no
// pictures and check the font it asks for.
struct FaceCase
{
    const char* what;
    std::vector<Step> steps;
    Qt::GlobalColor face;
};

class SkinButtonFaces : public ::testing::TestWithParam<FaceCase>
{
protected:
    QPixmap normal = solidPicture(Qt::red);
    QPixmap click = solidPicture(Qt::green);
    QPixmap rollover = solidPicture(Qt::blue);
};

TEST_P(SkinButtonFaces, FollowTheFaceTable)
{
    const FaceCase& test = GetParam();
    QWidget window;
    SkinButton button(&window);
    button.setPixmaps(&normal, &click, &rollover);
    // Gives the button exactly the size of its picture, so that the centre read later lies on the
    // face.
    button.setGeometry(0, 0, normal.width(), normal.height());
    showAwayFromPointer(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The lambda is empty because no row of this table latches the button.
    playSteps(button, test.steps, [](Step) {});
    EXPECT_EQ(paintedCentre(button), QColor(test.face)) << test.what;
}

// After a release the pointer is still over the button, yet the face is normal; rollover returns
// only with a new enter, as the row with Leave and Enter shows. Hiding the window under the
// pointer has to end rollover too.
INSTANTIATE_TEST_SUITE_P(
    FaceTable, SkinButtonFaces,
    ::testing::Values(
        FaceCase{"pictures given show the normal face", {}, Qt::red},
        FaceCase{"entering shows rollover", {Step::Enter}, Qt::blue},
        FaceCase{"leaving shows normal", {Step::Enter, Step::Leave}, Qt::red},
        FaceCase{"holding the mouse button shows click", {Step::Enter, Step::Press}, Qt::green},
        FaceCase{"releasing over the button shows normal, not rollover",
                 {Step::Enter, Step::Press, Step::Release}, Qt::red},
        FaceCase{"leaving and entering again shows rollover",
                 {Step::Enter, Step::Press, Step::Release, Step::Leave, Step::Enter}, Qt::blue},
        FaceCase{"a window hidden under the pointer shows normal again", {Step::Enter, Step::HideAndShowWindow},
                 Qt::red}),
    [](const auto& info) { return caseName(info.param.what); });

// Counts the pixels that differ from the colour in the top-left corner.
int pixelsUnlikeCorner(SkinButton& button)
{
    const QImage painted = button.grab().toImage();
    // Taking the corner as the background makes the count work with or without a picture. It
    // relies on the caption not reaching pixel (0, 0).
    const QRgb corner = painted.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            // The comparison adds 1 for a differing pixel and 0 otherwise.
            differing += painted.pixel(x, y) != corner;
        }
    }
    return differing;
}

TEST(SkinButton, DrawsTheCaptionOnlyOverAPicture)
{
    // A plain face of the button's own size, so that any differing pixel must come from the
    // caption.
    QPixmap face = solidPicture(Qt::white, QSize(59, 20));
    struct
    {
        const char* what;
        bool pictures;
        const char* caption;
        bool expectMarks;
    } cases[] = {
        {"picture without caption is plain", true, "", false},
        {"caption over picture is drawn", true, "OK", true},
        {"caption without pictures draws nothing", false, "OK", false},
    };
    for (const auto& test : cases) {
        // Each row gets a new button, so that no picture or caption carries over from the row
        // before.
        QWidget window;
        SkinButton button(&window);
        if (test.pictures) {
            button.setPixmaps(&face, &face, &face);
        }
        button.setButtonText(QLatin1String(test.caption));
        button.setGeometry(0, 0, 59, 20);
        // Only zero or more than zero is compared, since the number of marked pixels depends on
        // how the font is rendered.
        EXPECT_EQ(pixelsUnlikeCorner(button) > 0, test.expectMarks) << test.what;
    }
}

TEST(SkinButton, WithoutPicturesSurvivesEveryEvent)
{
    QWidget window;
    SkinButton button(&window);
    button.setGeometry(0, 0, 40, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sendEnter(button);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 15));
    sendLeave(button);
    button.grab();
    // Nothing is compared: the test passes by getting here without a crash.
    SUCCEED();
}

TEST(SkinButton, UsesVerdanaNineBold)
{
    QWidget window;
    SkinButton button(&window);
    // QFont::family() returns the family asked for, not the one matched to it, so this holds on a
    // machine without Verdana.
    EXPECT_EQ(button.font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(button.font().pointSize(), 9);
    EXPECT_EQ(button.font().weight(), QFont::Bold);
    EXPECT_FALSE(button.font().italic());
}

}  // namespace
