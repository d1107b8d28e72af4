// Pieces that the main window and the pop-up window share, so that both
// look made of the same metal and glass.
#include "art.h"
#include "lettering.h"
#include "painting.h"
#include "picturefiles.h"

#include <QPainter>
#include <QRadialGradient>

using namespace painting;

namespace art {

// Calls drawFace once per face and writes each result at once. The endings must stay in the order
// of kFaces: index 1 pairs "_click" with Face::Click, and a changed order on one side would store
// a face under another's name.
void writeFaceTriple(PictureFolder& folder, const char* stem,
                     const std::function<QImage(Face)>& drawFace)
{
    const char* endings[] = {"_normal", "_click", "_rollover"};
    for (int face = 0; face < 3; ++face) {
        folder.writeBmp(QLatin1String(stem) + QLatin1String(endings[face]) + QStringLiteral(".bmp"),
                        drawFace(kFaces[face]));
    }
}

// The braces fill PanelLook by position, so a change to the order of its members has to be
// followed here. Normal leaves the switch and takes the final return, which also serves any value
// outside the enumeration.
PanelLook cardLook(Face face)
{
    switch (face) {
    case Face::Rollover:
        return {QColor(0xff, 0xff, 0xff), QColor(0xc7, 0xde, 0xf6), colours::kHoverBorder,
                QColor(255, 255, 255, 255)};
    case Face::Click:
        return {colours::kSelectedTop, colours::kSelectedBottom, QColor(0x2b, 0x6e, 0x1f),
                QColor(0xd9, 0xf7, 0xc6)};
    case Face::Normal:
        break;
    }
    return {QColor(0xfb, 0xfd, 0xff), QColor(0xd8, 0xe3, 0xee), QColor(0x97, 0xab, 0xc1),
            QColor(255, 255, 255, 255)};
}

void drawCardCaption(QPainter& painter, const QString& caption, int centreX, int top, Face face)
{
    switch (face) {
    case Face::Click:
        // White on green, with a dark edge below.
        lettering::drawPixelTextCentred(painter, caption, centreX, top + 1, QColor(0x1d, 0x5c, 0x14), true);
        // Must come after the dark pass: that one sits a pixel lower, and only its lower edge is
        // to show from under the white letters.
        lettering::drawPixelTextCentred(painter, caption, centreX, top, Qt::white, true);
        break;
    case Face::Rollover:
        lettering::drawPixelTextCentred(painter, caption, centreX, top, QColor(0x0f, 0x4a, 0x94), true);
        break;
    case Face::Normal:
        lettering::drawPixelTextCentred(painter, caption, centreX, top, colours::kInk, true);
        break;
    }
}

void drawWindowFrame(QPainter& painter, QSize size, int cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels. For a width of 100
    // the line runs from 0.5 to 99.5 and so covers 0 to 1 and 99 to 100; without the inset half of
    // it would fall outside the canvas.
    const QRectF edge(0.5, 0.5, size.width() - 1, size.height() - 1);
    painter.setPen(QPen(QColor(0x3b, 0x43, 0x4d), 1));
    painter.drawRoundedRect(edge, cornerRadius - 0.5, cornerRadius - 0.5);
    QLinearGradient bevel(0, 0, 0, size.height());
    bevel.setColorAt(0, QColor(255, 255, 255, 220));
    bevel.setColorAt(0.5, QColor(255, 255, 255, 60));
    bevel.setColorAt(1, QColor(0, 0, 0, 70));
    painter.setPen(QPen(QBrush(bevel), 1.2));
    // Lies inside the dark edge without touching it: the path is 1.7 from the border and the pen
    // 1.2 wide, so it covers 1.1 to 2.3, while the edge ends at 1.
    painter.drawRoundedRect(edge.adjusted(1.2, 1.2, -1.2, -1.2), cornerRadius - 1.5,
                            cornerRadius - 1.5);
    painter.restore();
}

// Paints from back to front: shadow, rim, glass, glow, gloss. The rim is a filled ellipse larger
// by `rim` on each side, and the glass then covers its middle, so the two cannot be swapped.
void drawTitleOval(QPainter& painter, QSize canvas, const QRectF& oval, qreal rim)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addEllipse(oval);
    painter.drawImage(0, 0, softShadow(shape.translated(0, 3), canvas, 8, QColor(0, 0, 0, 120)));

    // A bright steel rim, then the blue glass with a glow below and a gloss above.
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(0, oval.bottom(), QColor(0xfb, 0xfc, 0xfd),
                                      QColor(0x78, 0x83, 0x90)));
    painter.drawEllipse(oval.adjusted(-rim, -rim, rim, rim));
    painter.setBrush(verticalGradient(0, oval.bottom(), colours::kNavyLight, colours::kNavyDeep));
    painter.drawEllipse(oval);

    // Keeps the glow and the gloss on the glass. The gloss starts above the oval by a twentieth of
    // its height and would otherwise run over the rim. The final restore lifts the clip for the
    // caller.
    painter.setClipPath(shape);
    // The centre lies below the oval by a tenth of its height, so only the upper part of the glow
    // shows. Its outer stop is fully transparent, which lets the whole rectangle be filled without
    // tinting the rest.
    QRadialGradient glow(QPointF(oval.center().x(), oval.bottom() + oval.height() * 0.1),
                         oval.width() * 0.42);
    glow.setColorAt(0, QColor(0x5d, 0x9c, 0xf0, 120));
    glow.setColorAt(1, QColor(0x5d, 0x9c, 0xf0, 0));
    painter.setBrush(glow);
    painter.drawRect(oval);
    const QRectF gloss(oval.left() + oval.width() * 0.08, oval.top() - oval.height() * 0.05,
                       oval.width() * 0.84, oval.height() * 0.72);
    painter.setBrush(verticalGradient(gloss.top(), gloss.bottom(), QColor(255, 255, 255, 90),
                                      QColor(255, 255, 255, 8)));
    painter.drawEllipse(gloss);
    painter.restore();
}

// Fills the whole enlarged shape, not just a ring, so the gradient also covers the well until the
// caller paints the returned path. The two-pixel band left around it is the edge; the corner
// radius of 10 is the inner 8 plus those 2, which keeps the band even round the corners.
QPainterPath drawSunkenEdge(QPainter& painter, const QRectF& well)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Engraved: dark along the upper edge, light along the lower one.
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(well.top(), well.bottom(), QColor(0x66, 0x6f, 0x7a),
                                      QColor(0xfa, 0xfb, 0xfc)));
    painter.drawRoundedRect(well.adjusted(-2, -2, 2, 2), 10, 10);
    painter.restore();
    QPainterPath inside;
    inside.addRoundedRect(well, 8, 8);
    return inside;
}

// Takes the shadow of everything around the shape and clips it to the shape, so that the
// surroundings seem to cast it inwards. The image is drawn two pixels lower, which makes it
// stronger below the upper edge.
void drawInnerShadow(QPainter& painter, QSize canvas, const QPainterPath& inside)
{
    painter.save();
    painter.setClipPath(inside);
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, canvas.width(), canvas.height()));
    painter.drawImage(0, 2, softShadow(outside.subtracted(inside), canvas, 6, QColor(0, 0, 0, 90)));
    painter.restore();
}

void drawCornerScrews(QPainter& painter, const QList<QPointF>& places, qreal radius)
{
    for (int i = 0; i < places.size(); ++i) {
        // The last value differs from screw to screw: four places get 25, 70, 115 and 160.
        drawScrew(painter, places.at(i), radius, 25 + 45 * i);
    }
}

void drawEmblem(QPainter& painter, QPointF centre, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(centre.y() - radius, centre.y() + radius,
                                      QColor(0x6a, 0x73, 0x7e), QColor(0xf8, 0xfa, 0xfc)));
    painter.drawEllipse(centre, radius + 1.5, radius + 1.5);
    painter.setBrush(verticalGradient(centre.y() - radius, centre.y() + radius, colours::kNavyLight,
                                      colours::kNavyDeep));
    painter.drawEllipse(centre, radius, radius);
    const qreal barWidth = radius * 1.2;
    const qreal barHeight = radius * 0.42;
    for (int bar = 0; bar < 2; ++bar) {
        // The factors put the bars evenly about the centre. With radius 50 a bar is 21 high; the
        // first spans -23.52 to -2.52 from the centre and the second 2.52 to 23.52, a gap of 5.04.
        const QRectF box(centre.x() - barWidth / 2,
                         centre.y() - barHeight * 1.12 + bar * barHeight * 1.24, barWidth, barHeight);
        // Set anew for each bar, because the white dot below switches the pen off. The lower limit
        // keeps the outline visible on small badges: radius 9 would give 0.5 and gets 0.7.
        painter.setPen(QPen(QColor(0x0e, 0x4a, 0x12), std::max<qreal>(0.7, radius / 18)));
        painter.setBrush(verticalGradient(box.top(), box.bottom(), QColor(0x9c, 0xf0, 0x7c),
                                          QColor(0x2c, 0x9a, 0x2a)));
        painter.drawRoundedRect(box, barHeight * 0.3, barHeight * 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawEllipse(QPointF(box.right() - barHeight * 0.55, box.center().y()),
                            barHeight * 0.16, barHeight * 0.16);
    }
    // Painted last so that it lies over the bars as well. It relies on the pen still being off
    // from the last dot.
    painter.setBrush(verticalGradient(centre.y() - radius, centre.y(), QColor(255, 255, 255, 80),
                                      QColor(255, 255, 255, 0)));
    painter.drawEllipse(QRectF(centre.x() - radius * 0.75, centre.y() - radius * 0.95,
                               radius * 1.5, radius * 0.95));
    painter.restore();
}

}  // namespace art
