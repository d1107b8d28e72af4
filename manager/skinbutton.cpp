/*
 * Paints the button from a single pointer, currentPixmap, which the press, release, hover, show
 * and hide handlers switch between the owner's three pictures. Each switch goes through showFace,
 * which requests a repaint, and paintEvent then draws the picture and caption through drawButton.
 */
#include "skinbutton.h"

#include <QPainter>
#include <QPixmap>

#include "skinfont.h"

SkinButton::SkinButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);
    setFont(skinFont(9, QFont::Bold));
    connect(this, &QAbstractButton::pressed, this, &SkinButton::slotPressed);
    connect(this, &QAbstractButton::released, this, &SkinButton::slotReleased);
    currentPixmap = nullptr;
}

SkinButton::SkinButton(QPixmap* normal, QPixmap* click, QPixmap* rollover, const QString& caption,
                       QWidget* parent)
    : SkinButton(parent)
{
    setPixmaps(normal, click, rollover);
    setButtonText(caption);
}

void SkinButton::setPixmaps(QPixmap* normal, QPixmap* click, QPixmap* rollover)
{
    normalPixmap = normal;
    clickPixmap = click;
    rolloverPixmap = rollover;
    // Returns to the normal face, so the pointer never keeps a picture of the previous set.
    currentPixmap = normal;
}

void SkinButton::setButtonText(const QString& text)
{
    caption = text;
}

void SkinButton::showFace(QPixmap* face)
{
    // A null picture is accepted here and leaves the button blank: without a rollover picture it
    // vanishes while the pointer is over it.
    currentPixmap = face;
    update();
}

void SkinButton::slotPressed()
{
    showFace(clickPixmap);
}

void SkinButton::slotReleased()
{
    // The normal face returns even if the pointer is still over the button; the rollover picture
    // comes back with the next enter event.
    showFace(normalPixmap);
}

void SkinButton::enterEvent(QEnterEvent* event)
{
    showFace(rolloverPixmap);
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event)
{
    showFace(normalPixmap);
    QAbstractButton::leaveEvent(event);
}

// No leave event comes for a pointer that a hidden window left behind.
void SkinButton::hideEvent(QHideEvent* event)
{
    showFace(normalPixmap);
    QAbstractButton::hideEvent(event);
}

void SkinButton::showEvent(QShowEvent* event)
{
    showFace(normalPixmap);
    QAbstractButton::showEvent(event);
}

void SkinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawButton(&painter);
}

void SkinButton::drawButton(QPainter* painter)
{
    // A null face (no pictures yet) draws nothing, not even the caption.
    if (!currentPixmap) {
        return;
    }
    painter->drawPixmap(0, 0, *currentPixmap);
    if (caption.isEmpty()) {
        return;
    }
    // The caption is centred in the widget, not in the picture, so the two line up only when their
    // sizes match.
    painter->drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, caption);
}
