/*
 * Shows one of three pictures as the icon of a flat push button and keeps the click picture after
 * a press. The latched flag ties the parts together: slotPressed or setPressed(true) sets it,
 * hovering changes the face only while it is clear, and setPressed(false) clears it.
 */
#include "shapedbutton.h"

#include <QBitmap>
#include <QIcon>
#include <QPixmap>

ShapedButton::ShapedButton(QPixmap* normal, QPixmap* click, QPixmap* rollover, QPixmap* mask,
                           int id, QWidget* parent)
    : QPushButton(parent),
      normalPixmap(normal),
      clickPixmap(click),
      rolloverPixmap(rollover),
      maskPixmap(mask),
      buttonId(id)
{
    initialiseBehaviour();
    setFlat(true);
    showFace(normalPixmap);
    if (normalPixmap) {
        setIconSize(normalPixmap->size());
    }
    if (maskPixmap) {
        // Black pixels become set bits: the button is what is black.
        setMask(QBitmap::fromPixmap(*maskPixmap));
    }
    // The fixed size keeps a layout from stretching the button beyond its picture and mask.
    if (normalPixmap) {
        setFixedSize(normalPixmap->width(), normalPixmap->height());
    }
}

ShapedButton::ShapedButton(QWidget* parent) : QPushButton(parent)
{
    initialiseBehaviour();
}

void ShapedButton::initialiseBehaviour()
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);
    connect(this, &QPushButton::pressed, this, &ShapedButton::slotPressed);
    latched = false;
}

void ShapedButton::showFace(const QPixmap* face)
{
    // A button built without pictures keeps whatever it shows.
    if (face) {
        setIcon(QIcon(*face));
    }
}

// Changes the face without emitting buttonPressed. Releasing a button that is not latched does
// nothing, so a rollover picture on show stays.
void ShapedButton::setPressed(bool pressed)
{
    if (pressed) {
        latched = true;
        showFace(clickPixmap);
        repaint();
    } else if (latched) {
        latched = false;
        showFace(normalPixmap);
        repaint();
    }
}

void ShapedButton::setPixmaps(QPixmap* normal, QPixmap* click, QPixmap* rollover)
{
    normalPixmap = normal;
    clickPixmap = click;
    rolloverPixmap = rollover;
    // Shows the normal picture even on a latched button; the latch itself is unchanged.
    showFace(normalPixmap);
}

void ShapedButton::slotPressed()
{
    // Latched before the signal goes out, so that a directly connected receiver can already
    // release the button with setPressed(false).
    latched = true;
    showFace(clickPixmap);
    Q_EMIT buttonPressed(buttonId);
}

void ShapedButton::enterEvent(QEnterEvent* event)
{
    if (!latched) {
        showFace(rolloverPixmap);
    }
    QPushButton::enterEvent(event);
}

void ShapedButton::leaveEvent(QEvent* event)
{
    if (!latched) {
        showFace(normalPixmap);
    }
    QPushButton::leaveEvent(event);
}

void ShapedButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
}
