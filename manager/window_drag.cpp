/*
 * Turns mouse events into window positions, each measured from the press, so rounding does not add
 * up from move to move.
 */
#include "window_drag.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDrag::press(const QMouseEvent* event)
{
    dragging = true;
    pressGlobalPos = event->globalPosition().toPoint();
    windowOrigin = pressGlobalPos - event->position().toPoint();
}

void WindowDrag::move(QWidget* window, const QMouseEvent* event) const
{
    if (!dragging) {
        return;
    }
    window->move(windowOrigin + (event->globalPosition().toPoint() - pressGlobalPos));
}
