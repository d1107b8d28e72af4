#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a frameless window while a mouse button (any button) is held down
// on it: the press notes where the pointer and the window's corner were,
// each move puts the corner where the pointer's travel takes it.
class WindowDrag
{
public:
    void press(const QMouseEvent* event);
    void move(QWidget* window, const QMouseEvent* event) const;
    void release() { dragging = false; }
    bool isDragging() const { return dragging; }

private:
    QPoint pressGlobalPos;
    QPoint windowOrigin;
    bool dragging = false;
};
