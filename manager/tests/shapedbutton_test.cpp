// ShapedButton: faces, latch, the signal with its id, and the mask that
// lets presses on cut-away corners through to the widget beneath.
#include "button_test_support.h"
#include "shapedbutton.h"

#include <QBitmap>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives a button with plain single-colour pictures and reads the outcome from three places: the
// colour painted at its centre, its latch state and the recorded buttonPressed signals. In the
// table test each row lists steps and the expected outcome; the fixture supplies the pictures, the
// steps are played on a shown window, and the checks follow at the end of the row. The other tests
// cover the size taken from the picture, a button that gets its pictures late, and presses on
// masked-out pixels. The window has to be exposed before events are sent.
struct FaceCase
{
    const char* what;
    std::vector<Step> steps;
    // Names the expected face by its colour at the centre: red is normal, green is click, blue is
    // rollover.
    Qt::GlobalColor face;
    bool latched;
    int presses;  // buttonPressed emissions
};

class ShapedButtonFaces : public ::testing::TestWithParam<FaceCase>
{
protected:
    // The button gets pointers to these pictures. As fixture members they outlive the button,
    // which is local to the test body.
    QPixmap normal = solidPicture(Qt::red);
    QPixmap click = solidPicture(Qt::green);
    QPixmap rollover = solidPicture(Qt::blue);
    QPixmap mask = solidPicture(Qt::black);
};

TEST_P(ShapedButtonFaces, FollowTheLatchTable)
{
    const FaceCase& test = GetParam();
    QWidget window;
    ShapedButton button(&normal, &click, &rollover, &mask, 11, &window);
    showAwayFromPointer(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Connected before the first step, so that the count covers the whole row.
    QSignalSpy pressed(&button, &ShapedButton::buttonPressed);

    // Latch becomes setPressed(true) and any other step handed to the lambda becomes
    // setPressed(false), which is how Unlatch releases the button.
    playSteps(button, test.steps, [&](Step step) { button.setPressed(step == Step::Latch); });
    EXPECT_EQ(paintedCentre(button), QColor(test.face)) << test.what;
    EXPECT_EQ(button.isLatched(), test.latched) << test.what;
    // The count stops the test if it is wrong. In rows that expect 0 presses the loop below has
    // nothing to check; otherwise each emission must carry the 11 given to the constructor.
    ASSERT_EQ(pressed.count(), test.presses) << test.what;
    for (const QList<QVariant>& emission : pressed) {
        EXPECT_EQ(emission.at(0).toInt(), 11);
    }
}

// The latch is no toggle: two clicks leave it on and emit twice, and only Unlatch frees it.
// Unlatching a free button must not repaint it, so Enter followed by Unlatch stays blue. The test
// name is built from the row's text, so each row needs a text of its own.
INSTANTIATE_TEST_SUITE_P(
    LatchTable, ShapedButtonFaces,
    ::testing::Values(
        FaceCase{"new button shows the normal face", {}, Qt::red, false, 0},
        FaceCase{"entering shows rollover", {Step::Enter}, Qt::blue, false, 0},
        FaceCase{"leaving shows normal again", {Step::Enter, Step::Leave}, Qt::red, false, 0},
        FaceCase{"a press latches the click face", {Step::Click}, Qt::green, true, 1},
        FaceCase{"a latched button ignores the pointer",
                 {Step::Click, Step::Leave, Step::Enter, Step::Leave}, Qt::green, true, 1},
        FaceCase{"pressing again emits again", {Step::Click, Step::Click}, Qt::green, true, 2},
        FaceCase{"releasing the latch shows normal", {Step::Click, Step::Unlatch}, Qt::red, false, 1},
        FaceCase{"releasing a free button changes nothing", {Step::Enter, Step::Unlatch}, Qt::blue,
                 false, 0},
        FaceCase{"latching from code emits nothing", {Step::Enter, Step::Latch}, Qt::green, true, 0},
        FaceCase{"latching a latched button keeps click", {Step::Latch, Step::Latch}, Qt::green,
                 true, 0},
        FaceCase{"a released button follows the pointer again",
                 {Step::Latch, Step::Unlatch, Step::Enter}, Qt::blue, false, 0}),
    [](const auto& info) { return caseName(info.param.what); });

TEST(ShapedButton, TakesTheSizeOfItsNormalPicture)
{
    QPixmap normal = solidPicture(Qt::red, QSize(96, 67));
    QPixmap mask = solidPicture(Qt::black, QSize(96, 67));
    ShapedButton button(&normal, &normal, &normal, &mask, 1, nullptr);
    EXPECT_EQ(button.size(), QSize(96, 67));
    // Equal limits mean that a layout can neither stretch nor shrink the button.
    EXPECT_EQ(button.minimumSize(), button.maximumSize());
    EXPECT_EQ(button.iconSize(), QSize(96, 67));
    EXPECT_TRUE(button.isFlat());
}

TEST(ShapedButton, WithoutPicturesSurvivesEveryEventAndTakesPicturesLater)
{
    QWidget window;
    window.resize(60, 60);
    ShapedButton button(&window);
    button.setGeometry(0, 0, 40, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy pressed(&button, &ShapedButton::buttonPressed);

    sendEnter(button);
    sendLeave(button);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 15));
    button.setPressed(true);
    // Also clears the latch set by the click and by the call above; a latched button would show
    // green instead of red further down.
    button.setPressed(false);
    // Grabbing forces a paint while there are still no pictures.
    button.grab();
    // Only the mouse click counts; the two setPressed calls emit nothing. Without an id from the
    // constructor the signal carries -1.
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), -1);

    QPixmap normal = solidPicture(Qt::red);
    QPixmap click = solidPicture(Qt::green);
    QPixmap rollover = solidPicture(Qt::blue);
    button.setIconSize(normal.size());
    button.setPixmaps(&normal, &click, &rollover);
    EXPECT_EQ(paintedCentre(button), QColor(Qt::red));
    sendEnter(button);
    EXPECT_EQ(paintedCentre(button), QColor(Qt::blue));
}

// Records the presses that reach it past its children.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    // Does not pass the event on, so each press that arrives is counted once.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(ShapedButton, PressOnCutAwayCornerReachesTheWidgetBeneath)
{
    QPixmap face = solidPicture(Qt::red);
    // Black shape with its top-left 8 x 8 corner cut away.
    QPixmap mask = solidPicture(Qt::black);
    {
        // The inner block ends the painter before the mask is handed to the button.
        QPainter painter(&mask);
        painter.fillRect(0, 0, 8, 8, Qt::white);
    }
    PressRecorder beneath;
    beneath.resize(100, 100);
    ShapedButton button(&face, &face, &face, &mask, 5, &beneath);
    // With the button at (20, 20), the window point (22, 22) is (2, 2) in the button, inside the
    // cut 8 x 8 corner, while (40, 35) is (20, 15), on the black shape.
    button.move(20, 20);
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    QSignalSpy pressed(&button, &ShapedButton::buttonPressed);

    // Through the window, so that the toolkit finds the widget under the pointer.
    QTest::mouseClick(beneath.windowHandle(), Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(beneath.presses, 1);
    EXPECT_EQ(pressed.count(), 0);

    QTest::mouseClick(beneath.windowHandle(), Qt::LeftButton, {}, QPoint(40, 35));
    // Still 1 from the first click: a press that the button takes must not reach its parent as
    // well.
    EXPECT_EQ(beneath.presses, 1);
    EXPECT_EQ(pressed.count(), 1);
}

}  // namespace
