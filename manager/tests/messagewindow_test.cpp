/*
 * Checks the message window alone, without the main window or a RAID model. Its labels have no
 * accessors, so the helpers find them by their position in the layout, and the tests reach the
 * button by its class. Windows made with true for the last two constructor arguments outlast a
 * click on OK; those made with false destroy themselves.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "messagewindow.h"
#include "skinbutton.h"

namespace {

// Matches the top-left corner exactly, relative to the label's parent. Null when no label is
// there, so a moved label shows up as a failed null check in the tests that make one.
QLabel* labelAt(MessageWindow& window, QPoint at)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->geometry().topLeft() == at) {
            return label;
        }
    }
    return nullptr;
}

QLabel* titleOf(MessageWindow& window)
{
    return labelAt(window, QPoint(130, 0));
}

QLabel* textOf(MessageWindow& window)
{
    return labelAt(window, QPoint(65, 85));
}

TEST(MessageWindow, TheKindChoosesTheTitlePicture)
{
    // Kinds outside 0 to 3, such as -1 and 7, get the about title.
    const struct {
        int kind;
        const char* picture;
    } cases[] = {{0, "title_info"},  {1, "title_warning"}, {2, "title_error"},
                 {3, "title_about"}, {-1, "title_about"},  {7, "title_about"}};
    for (const auto& c : cases) {
        MessageWindow window(QStringLiteral("text"), c.kind, nullptr, false, false);
        const QImage expected = QPixmap(QStringLiteral(":/Images/%1.bmp").arg(QLatin1String(c.picture))).toImage();
        // Two null images compare equal, so a missing picture could otherwise pass as a match.
        ASSERT_FALSE(expected.isNull());
        ASSERT_NE(titleOf(window), nullptr);
        EXPECT_EQ(titleOf(window)->pixmap().toImage(), expected) << c.kind;
    }
}

TEST(MessageWindow, LaysOutTitleTextAndButtonOnThePicture)
{
    MessageWindow window(QString(), 0, nullptr, false, false);
    EXPECT_EQ(window.size(), QSize(448, 299));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(titleOf(window)->size(), QSize(195, 27));
    ASSERT_NE(textOf(window), nullptr);
    EXPECT_EQ(textOf(window)->geometry(), QRect(65, 85, 318, 139));
    EXPECT_TRUE(textOf(window)->text().isEmpty());
    auto* ok = window.findChild<SkinButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(195, 236, 59, 20));
    EXPECT_EQ(ok->toolTip(), QStringLiteral("OK button"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Closing a message as the last visible window must not end the program.
    EXPECT_FALSE(window.testAttribute(Qt::WA_QuitOnClose));
}

TEST(MessageWindow, CentredOrTopLeftText)
{
    MessageWindow centred(QStringLiteral("a<br>b"), 3, nullptr, true, true);
    MessageWindow topLeft(QStringLiteral("a"), 0, nullptr, false, false);
    EXPECT_EQ(textOf(centred)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(textOf(topLeft)->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_TRUE(textOf(centred)->wordWrap());
}

TEST(MessageWindow, OkHidesAKeptWindowUntilItsOwnerOpensItAgain)
{
    // Lives on the stack, so OK must not delete it.
    MessageWindow window(QStringLiteral("about"), 3, nullptr, true, true);
    window.show();
    QTest::mouseClick(window.findChild<SkinButton*>(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isOpen());
    // The owner marks the window open itself before it shows it again.
    window.setOpen(true);
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isOpen());
}

TEST(MessageWindow, OkDestroysAnEventPopup)
{
    // Made with new because the window deletes itself; the QPointer turns null when that happens.
    QPointer<MessageWindow> window = new MessageWindow(QStringLiteral("event"), 1, nullptr, false, false);
    window->show();
    QTest::mouseClick(window->findChild<SkinButton*>(), Qt::LeftButton);
    // A deferred deletion waits for an event loop, and the test runs none, so the pending ones are
    // carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(MessageWindow, DraggingWithAnyButtonMovesTheWindow)
{
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        MessageWindow window(QStringLiteral("drag"), 0, nullptr, false, false);
        window.move(100, 100);
        window.show();
        QLabel* text = textOf(window);
        // Read after show() rather than taken as (100, 100), since the platform may place the
        // window elsewhere.
        const QPoint start = window.pos();
        QTest::mousePress(&window, button, {}, QPoint(20, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 60), QPointF(window.mapToGlobal(QPoint(50, 60))), button,
                         button, {});
        QCoreApplication::sendEvent(&window, &move);
        QTest::mouseRelease(&window, button, {}, QPoint(50, 60));
        // The pointer went from (20, 20) to (50, 60) within the window, which is a move by (30,
        // 40).
        EXPECT_EQ(window.pos(), start + QPoint(30, 40)) << button;
        ASSERT_NE(text, nullptr);
    }
}

}  // namespace
