#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QString>

class QPainter;

// The skin's own letters, so that the pictures never depend on the fonts
// a machine has installed.
//
// Stroke letters: capitals drawn as centre lines on a grid whose capital
// height is 10 units, stroked with round ends. Used for titles and names.
namespace lettering {

struct StrokeText
{
    QPainterPath centreLines;  // scaled, with its left end at x 0 and the baseline at y 0
    qreal width = 0;           // advance of the whole text, without the pen
};

StrokeText strokeText(const QString& text, qreal capHeight, qreal letterSpacing);

// Draws text centred on `centre` (the middle of the capital height).
void drawStrokeText(QPainter& painter, const QString& text, QPointF centre, qreal capHeight,
                    qreal penWidth, const QColor& colour, qreal letterSpacing);

// Pixel letters: 5 x 7 capitals for small captions, drawn pixel by pixel
// so that they stay sharp.
int pixelTextWidth(const QString& text, bool bold);
void drawPixelText(QPainter& painter, const QString& text, QPoint topLeft, const QColor& colour,
                   bool bold);
void drawPixelTextCentred(QPainter& painter, const QString& text, int centreX, int top,
                          const QColor& colour, bool bold);

}  // namespace lettering
