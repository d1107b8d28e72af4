/*
 * Supplies the drawing tools that the skin's pictures are put together from. One group returns new
 * images: blank canvases, a metal texture, blurred shadows and window masks. The other paints
 * panels, drives, disks, signs and arrows onto the caller's painter, each between save and
 * restore, so that pens, brushes and opacity don't leak into the next drawing. Sizes inside a
 * drawing are mostly fractions of its box or radius, with lower limits on some pen widths so that
 * small icons stay readable. Chance comes only from a seeded sequence, which makes the texture
 * repeatable.
 */
#include "painting.h"

#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace painting {
namespace {

// A small, fixed random sequence, so that textures come out the same on
// every run.
class Sequence
{
public:
    explicit Sequence(quint32 seed) : state(seed) {}
    // Uniform in [-1, 1).
    double next()
    {
        // Unsigned arithmetic wraps at 32 bits, which the sequence relies on.
        state = state * 1664525u + 1013904223u;
        // Takes bits 8 to 23, because the lowest bits of such a generator repeat after a few
        // steps. The 16-bit value 0 gives -1, 32768 gives 0 and 65535 gives just under 1.
        return double((state >> 8) & 0xffff) / 32768.0 - 1.0;
    }

private:
    quint32 state;
};

// One pass of a box blur along a line of `count` values `stride` apart.
void blurLine(uchar* first, int count, int stride, int radius)
{
    // The line is overwritten as it goes, so the sums have to read from a copy. count must be at
    // least 1, or the clamping below has no valid range.
    std::vector<int> source(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        source[size_t(i)] = first[i * stride];
    }
    // A running sum makes the cost independent of the radius: each step adds the value entering
    // the window and drops the one leaving it. With radius 1, the values 0 0 90 0 0 become 0 30 30
    // 30 0. Past either end the outermost value is repeated, so a plain area keeps its level up to
    // the edge.
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        sum += source[size_t(std::clamp(i, 0, count - 1))];
    }
    for (int i = 0; i < count; ++i) {
        first[i * stride] = uchar(sum / window);
        sum += source[size_t(std::min(i + radius + 1, count - 1))];
        sum -= source[size_t(std::max(i - radius, 0))];
    }
}

// Three box passes in each direction approximate a Gaussian blur.
void blurPremultiplied(QImage& image, int radius)
{
    // Columns step by the real line length in bytes, rows by the 4 bytes of a pixel, so the image
    // must have 32 bits per pixel. Blurring premultiplied values keeps the colour of fully
    // transparent pixels from bleeding into the edges. All four channels get the same window and
    // rounding, so no colour can end up above its alpha.
    const int bytesPerLine = int(image.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < image.height(); ++y) {
            for (int channel = 0; channel < 4; ++channel) {
                blurLine(image.scanLine(y) + channel, image.width(), 4, radius);
            }
        }
        for (int x = 0; x < image.width(); ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                blurLine(image.bits() + 4 * x + channel, image.height(), bytesPerLine, radius);
            }
        }
    }
}

}  // namespace

// The fill is needed even for a plain canvas, since a new QImage holds undefined pixels.
// blurPremultiplied depends on the format chosen here.
QImage newCanvas(QSize size, const QColor& fill)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(fill);
    return canvas;
}

// The same size and seed give the same texture. Each row draws its numbers in a fixed order: one
// per pixel for the streaks, one for the row, then one per pixel for the grain. An extra or
// missing call to next() changes everything after it. The width must be at least 1.
QImage brushedMetal(QSize size, quint32 seed)
{
    Sequence random(seed);
    QImage metal(size, QImage::Format_RGB32);
    std::vector<double> streaks(size_t(size.width()));
    double rowLevel = 0;
    for (int y = 0; y < size.height(); ++y) {
        // Long horizontal streaks: noise smeared along the row.
        for (double& value : streaks) {
            value = random.next();
        }
        // The same running average as in blurLine, over 2 * 18 + 1 = 37 pixels. Averaging that
        // many values shrinks the noise from a typical 0.58 to about 0.095, hence the large factor
        // 26 below: it brings the streaks back to some 2.5 levels.
        const int reach = 18;
        std::vector<double> smeared(streaks.size());
        double sum = 0;
        for (int x = -reach; x <= reach; ++x) {
            sum += streaks[size_t(std::clamp(x, 0, size.width() - 1))];
        }
        for (int x = 0; x < size.width(); ++x) {
            smeared[size_t(x)] = sum / (2 * reach + 1);
            sum += streaks[size_t(std::min(x + reach + 1, size.width() - 1))];
            sum -= streaks[size_t(std::max(x - reach, 0))];
        }
        // Each row keeps 55 percent of the one above, so neighbouring rows differ gently. The
        // weights add up to 1, which holds the value within -1 and 1 and its effect below within 4
        // levels.
        rowLevel = 0.55 * rowLevel + 0.45 * random.next();
        // Light falls from the top: brighter above, a soft sheen across.
        const double depth = double(y) / std::max(1, size.height() - 1);
        // Falls from 206 at the top to 180 at the bottom, with a bright band of 8 levels at 18
        // percent of the height, where the base is about 209.
        const double base = 206.0 - 26.0 * depth + 8.0 * std::exp(-std::pow((depth - 0.18) / 0.12, 2));
        QRgb* line = reinterpret_cast<QRgb*>(metal.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double across = double(x) / std::max(1, size.width() - 1);
            // Brightest 35 percent of the way across: about +2 at the left edge, +5 at the peak
            // and -2 at the right edge.
            const double sheen = 5.0 * std::cos((across - 0.35) * 3.1);
            const double value = base + sheen + 4.0 * rowLevel + 26.0 * smeared[size_t(x)] +
                                 2.2 * random.next();
            // Less red and more blue give the metal its cool tint. At the top level of 250 blue
            // would reach 256, so it still needs its own clamp.
            const int level = std::clamp(int(std::lround(value)), 0, 250);
            line[x] = qRgb(std::clamp(level - 4, 0, 255), level, std::clamp(level + 6, 0, 255));
        }
    }
    return metal;
}

// Three passes each spread the shape by half the radius: radius 8 blurs with 4 and reaches 12
// pixels out. The canvas needs that much room around the shape, because at its edge the blur
// repeats the last pixels and does not fade.
QImage softShadow(const QPainterPath& shape, QSize canvas, int radius, const QColor& colour)
{
    QImage shadow = newCanvas(canvas);
    {
        // The inner block ends the painter before the blur writes to the image's memory directly.
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, colour);
    }
    blurPremultiplied(shadow, std::max(1, radius / 2));
    return shadow;
}

// The ends are positions in the painter's coordinates, not fractions of the shape, so callers pass
// the shape's own top and bottom. Beyond them the end colours continue.
QLinearGradient verticalGradient(qreal top, qreal bottom, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

QPainterPath roundedOutline(QSize size, int radius)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
    return outline;
}

// Black marks the inside of the shape and white the cut-off corners. Antialiasing stays off so
// that no grey pixels arise between the two.
QImage roundedMask(QSize size, int radius)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(roundedOutline(size, radius), Qt::black);
    return mask;
}

void drawPanel(QPainter& painter, const QRectF& box, qreal radius, const PanelLook& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(verticalGradient(box.top(), box.bottom(), look.top, look.bottom));
    painter.drawRoundedRect(box, radius, radius);
    // A thin light line inside the upper edge makes the panel look raised.
    QLinearGradient shine = verticalGradient(box.top(), box.center().y(), look.highlight,
                                             Qt::transparent);
    painter.setPen(QPen(QBrush(shine), 1));
    painter.setBrush(Qt::NoBrush);
    // One pixel further in with a radius one smaller, so the line runs parallel to the border
    // round the corners.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    painter.restore();
}

// Builds the drive from three faces that share their corners. A box of 100 x 50 has depth 18 and
// slant 14: the front covers x 0 to 86 and y 18 to 50, the top leans back to y 0, and the side
// ends at x 100.
void drawDrive(QPainter& painter, const QRectF& box, const QColor& led)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal depth = box.height() * 0.36;
    const qreal slant = box.width() * 0.14;
    const QColor outline(0x3a, 0x44, 0x50);
    const qreal pen = std::max<qreal>(0.8, box.height() / 22.0);
    painter.setPen(QPen(outline, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    const QPointF topLeft = box.topLeft() + QPointF(slant, 0);
    const QPointF topRight = box.topRight();
    const QRectF front(box.left(), box.top() + depth, box.width() - slant, box.height() - depth);

    const QPolygonF top{topLeft, topRight, QPointF(front.right(), front.top()), front.topLeft()};
    painter.setBrush(verticalGradient(box.top(), front.top(), QColor(0xf4, 0xf7, 0xfa),
                                      QColor(0xc8, 0xd0, 0xd9)));
    painter.drawPolygon(top);

    const QPolygonF side{QPointF(front.right(), front.top()), topRight,
                         QPointF(box.right(), box.bottom() - depth), front.bottomRight()};
    painter.setBrush(verticalGradient(box.top(), box.bottom(), QColor(0x8c, 0x97, 0xa3),
                                      QColor(0x5d, 0x68, 0x75)));
    painter.drawPolygon(side);

    painter.setBrush(verticalGradient(front.top(), front.bottom(), QColor(0xb9, 0xc3, 0xce),
                                      QColor(0x7f, 0x8b, 0x98)));
    painter.drawRect(front);

    // Front details: a dark slot and the activity light.
    const qreal inset = front.height() * 0.3;
    painter.setPen(QPen(QColor(0x4a, 0x54, 0x60), pen));
    // Slot and light are both measured from the front's height. In the 100 x 50 box the slot runs
    // from 9.6 to 50.8 and the light sits at 68.4 with radius 5.1. A box that is not clearly wider
    // than high leaves no length for the slot.
    painter.drawLine(QPointF(front.left() + inset, front.center().y()),
                     QPointF(front.right() - front.height() * 1.1, front.center().y()));
    const qreal ledRadius = std::max<qreal>(1.2, front.height() * 0.16);
    const QPointF ledCentre(front.right() - front.height() * 0.55, front.center().y());
    // The gradient reaches 1.6 times as far as the light, so the rim falls at 1 / 1.6 = 0.625,
    // just past the stop with the pure colour.
    QRadialGradient glow(ledCentre, ledRadius * 1.6);
    glow.setColorAt(0, led.lighter(160));
    glow.setColorAt(0.6, led);
    glow.setColorAt(1, led.darker(140));
    painter.setPen(QPen(led.darker(200), pen * 0.8));
    painter.setBrush(glow);
    painter.drawEllipse(ledCentre, ledRadius, ledRadius);
    painter.restore();
}

// Paints from back to front: the grey body, the data bands, then the top. A box 24 wide and 31
// high has ellipses 8.16 high and a body of 22.84 between their centres, so the lower curve ends
// exactly at the box's bottom.
void drawCylinder(QPainter& painter, const QRectF& box, const QList<QColor>& bands, bool faded)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (faded) {
        painter.setOpacity(0.55);
    }
    const qreal capHeight = box.width() * 0.34;
    const QRectF body(box.left(), box.top() + capHeight / 2, box.width(),
                      box.height() - capHeight);
    // The gradient spans the whole box, so body and bands are lit from the same side and their
    // bright lines meet.
    auto roundAcross = [&](const QColor& colour) {
        QLinearGradient gradient(box.left(), 0, box.right(), 0);
        gradient.setColorAt(0, colour.darker(135));
        gradient.setColorAt(0.35, colour.lighter(125));
        gradient.setColorAt(1, colour.darker(150));
        return gradient;
    };
    // A piece of the wall between two heights: the lower ellipse is added to the rectangle and the
    // upper one cut out, so both edges bulge downwards alike.
    auto slice = [&](qreal top, qreal bottom) {
        QPainterPath band;
        band.addRect(QRectF(box.left(), top, box.width(), bottom - top));
        QPainterPath lower;
        lower.addEllipse(QRectF(box.left(), bottom - capHeight / 2, box.width(), capHeight));
        QPainterPath upper;
        upper.addEllipse(QRectF(box.left(), top - capHeight / 2, box.width(), capHeight));
        return band.united(lower).subtracted(upper);
    };

    const QColor outline(0x3a, 0x44, 0x50);
    const qreal pen = std::max<qreal>(0.8, box.width() / 26.0);
    painter.setPen(QPen(outline, pen));
    painter.setBrush(roundAcross(QColor(0xc4, 0xcc, 0xd6)));
    painter.drawPath(slice(body.top(), body.bottom()));

    // Data bands, evenly spaced down the body, each following the curve.
    if (!bands.isEmpty()) {
        const qreal gap = body.height() * 0.1;
        // Each gap is a tenth of the body, with one more gap than bands. Two bands in a body of
        // 22.84 are (22.84 - 3 * 2.284) / 2 = 7.99 high each. Nine bands would leave no height at
        // all.
        const qreal bandHeight = (body.height() - gap * (bands.size() + 1)) / bands.size();
        for (int i = 0; i < bands.size(); ++i) {
            const qreal top = body.top() + gap * (i + 1) + bandHeight * i + capHeight * 0.15;
            painter.setPen(QPen(bands.at(i).darker(170), pen * 0.7));
            painter.setBrush(roundAcross(bands.at(i)));
            painter.drawPath(slice(top, top + bandHeight));
        }
    }

    // The top comes last, because it covers the curved upper edge of the body.
    painter.setPen(QPen(outline, pen));
    painter.setBrush(verticalGradient(box.top(), box.top() + capHeight, QColor(0xf6, 0xf8, 0xfb),
                                      QColor(0xb8, 0xc2, 0xcd)));
    painter.drawEllipse(QRectF(box.left(), box.top(), box.width(), capHeight));
    painter.restore();
}

void drawGear(QPainter& painter, QPointF centre, qreal radius, int teeth, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF rim;
    const qreal inner = radius * 0.74;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const qreal step = 2 * M_PI / teeth;
        const qreal start = tooth * step;
        // Angle and distance of a tooth's four corners; its foot is wider than its tip. With 8
        // teeth a step is 45 degrees: the rim rises from 0 to 8.1, stays out until 22.5, is back
        // in at 30.6 and follows the inner radius to the next tooth.
        const qreal corners[4][2] = {{start, inner},
                                     {start + step * 0.18, radius},
                                     {start + step * 0.5, radius},
                                     {start + step * 0.68, inner}};
        for (const auto& corner : corners) {
            rim << centre + QPointF(std::cos(corner[0]) * corner[1], std::sin(corner[0]) * corner[1]);
        }
    }
    QPainterPath gear;
    gear.addPolygon(rim);
    // Joins the last corner to the first; without it the outline would have a gap there.
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, radius * 0.3, radius * 0.3);
    gear = gear.subtracted(hole);

    QLinearGradient metal(centre.x() - radius, centre.y() - radius, centre.x() + radius,
                          centre.y() + radius);
    metal.setColorAt(0, colour.lighter(150));
    metal.setColorAt(0.5, colour);
    metal.setColorAt(1, colour.darker(160));
    painter.setPen(QPen(colour.darker(230), std::max<qreal>(0.8, radius / 14.0),
                        Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(metal);
    painter.drawPath(gear);
    painter.restore();
}

void drawWarningSign(QPainter& painter, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max<qreal>(0.8, box.width() / 14.0);
    QPainterPath triangle;
    // Moved in by half the pen so that the outline stays within the box.
    triangle.moveTo(box.center().x(), box.top() + pen / 2);
    triangle.lineTo(box.right() - pen / 2, box.bottom() - pen / 2);
    triangle.lineTo(box.left() + pen / 2, box.bottom() - pen / 2);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(0x7a, 0x45, 0x00), pen, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(verticalGradient(box.top(), box.bottom(), QColor(0xff, 0xe0, 0x5a),
                                      QColor(0xf2, 0xa2, 0x00)));
    painter.drawPath(triangle);
    const qreal mark = std::max<qreal>(1.0, box.width() / 7.5);
    painter.setPen(QPen(QColor(0x22, 0x16, 0x00), mark, Qt::SolidLine, Qt::RoundCap));
    const qreal x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + box.height() * 0.38),
                     QPointF(x, box.top() + box.height() * 0.64));
    // With a round cap, a point is drawn as a dot as wide as the pen.
    painter.drawPoint(QPointF(x, box.top() + box.height() * 0.8));
    painter.restore();
}

void drawPowerSymbol(QPainter& painter, QPointF centre, qreal radius, qreal penWidth,
                     const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts arcs in sixteenths of a degree. From 125 the arc turns 290 degrees
    // counter-clockwise and ends at 55, leaving a gap of 70 degrees centred on the top for the
    // upright line.
    painter.drawArc(circle, 125 * 16, 290 * 16);
    painter.drawLine(QPointF(centre.x(), centre.y() - radius * 1.2),
                     QPointF(centre.x(), centre.y() - radius * 0.1));
    painter.restore();
}

// The head's length and breadth follow from the width, and its direction from the two points,
// which therefore must differ. Width 2.4 gives a head 6.24 long and 3.74 to each side.
void drawArrow(QPainter& painter, QPointF from, QPointF to, qreal width, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QLineF shaft(from, to);
    const qreal head = width * 2.6;
    QLineF back(to, from);
    back.setLength(head);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops at the base of the head; drawn right to the tip, its round end would blunt
    // the point.
    painter.drawLine(QLineF(from, back.p2()));
    QLineF normal = back.normalVector();
    normal.setLength(head * 0.6);
    const QPointF side = normal.p2() - normal.p1();
    painter.setPen(QPen(colour, width * 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPolygon(QPolygonF{to, back.p2() + side, back.p2() - side});
    painter.restore();
}

void drawScrew(QPainter& painter, QPointF centre, qreal radius, qreal angleDegrees)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient head(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.4);
    head.setColorAt(0, QColor(0xfa, 0xfb, 0xfc));
    head.setColorAt(0.6, QColor(0xb4, 0xbc, 0xc5));
    head.setColorAt(1, QColor(0x79, 0x83, 0x8e));
    painter.setPen(QPen(QColor(0x5c, 0x65, 0x70), 0.9));
    painter.setBrush(head);
    painter.drawEllipse(centre, radius, radius);
    QLineF slot = QLineF::fromPolar(radius * 0.75, angleDegrees).translated(centre);
    // Half the slot as an offset, used in both directions so that the slot stays centred on the
    // screw.
    const QPointF reach = slot.p2() - centre;
    painter.setPen(QPen(QColor(0x4b, 0x54, 0x5e), radius * 0.3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre - reach, centre + reach);
    painter.setPen(QPen(QColor(255, 255, 255, 150), radius * 0.15, Qt::SolidLine, Qt::RoundCap));
    // A thin light line just below the dark one makes the slot look cut into the head.
    painter.drawLine(centre - reach + QPointF(0, radius * 0.25), centre + reach + QPointF(0, radius * 0.25));
    painter.restore();
}

}  // namespace painting
