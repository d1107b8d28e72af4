#pragma once

// Small solid-colour pictures and helpers for the skinned button tests.
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

inline QPixmap solidPicture(const QColor& colour, QSize size = QSize(40, 30))
{
    QPixmap picture(size);
    picture.fill(colour);
    return picture;
}

// What the widget shows in its middle.
inline QColor paintedCentre(QWidget& widget)
{
    const QImage painted = widget.grab().toImage();
    return painted.pixelColor(painted.width() / 2, painted.height() / 2);
}

inline void sendEnter(QWidget& widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&widget, &enter);
}

inline void sendLeave(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

// Shows a window where the pointer is not, so that no enter event comes
// from the platform unasked.
inline void showAwayFromPointer(QWidget& window)
{
    QCursor::setPos(QPoint(0, 0));
    window.move(300, 300);
    window.show();
}

// A test case name from a description: letters and digits only.
inline std::string caseName(const char* description)
{
    std::string name;
    bool capital = true;
    for (const char* at = description; *at; ++at) {
        if (std::isalnum(static_cast<unsigned char>(*at))) {
            name += capital ? char(std::toupper(static_cast<unsigned char>(*at))) : *at;
            capital = false;
        } else {
            capital = true;
        }
    }
    return name;
}

// What the pointer, the mouse button or the owner does to a button.
enum class Step { Enter, Leave, Press, Release, Click, Latch, Unlatch, HideAndShowWindow };

// Plays the pointer steps on the widget; the owner's steps go to `own`.
template <typename OwnerSteps>
void playSteps(QWidget& button, const std::vector<Step>& steps, OwnerSteps own)
{
    const QPoint middle(button.width() / 2, button.height() / 2);
    for (Step step : steps) {
        switch (step) {
        case Step::Enter:
            sendEnter(button);
            break;
        case Step::Leave:
            sendLeave(button);
            break;
        case Step::Press:
            QTest::mousePress(&button, Qt::LeftButton, {}, middle);
            break;
        case Step::Release:
            QTest::mouseRelease(&button, Qt::LeftButton, {}, middle);
            break;
        case Step::Click:
            QTest::mouseClick(&button, Qt::LeftButton, {}, middle);
            break;
        case Step::Latch:
        case Step::Unlatch:
            own(step);
            break;
        case Step::HideAndShowWindow:
            button.window()->hide();
            button.window()->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(button.window()));
            break;
        }
    }
}
