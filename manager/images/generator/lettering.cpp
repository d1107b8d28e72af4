/*
 * Turns short texts into artwork in two ways. For stroke text, each character's outline is parsed
 * into a path, the paths are set side by side on the ten-unit grid, and the whole run is scaled at
 * the end; drawStrokeText then centres and strokes it. For pixel text, rows of '0' and '1' are
 * walked and each set pixel becomes one small rectangle, while pixelTextWidth repeats the same
 * step from letter to letter so that centring agrees with drawing. Both tables are built at first
 * use and only read afterwards, and a character missing from a table becomes a blank.
 */
#include "lettering.h"

#include <QHash>
#include <QPainter>
#include <QPen>
#include <QStringList>

namespace lettering {
namespace {

struct StrokeGlyph
{
    // Zero for the upright strokes I, ! and i, whose thickness comes from the pen alone.
    qreal advance;
    const char* outline;  // M x y, L x y, C x1 y1 x2 y2 x y, O rect angle (arc move), A rect start sweep
};

// Capital height 10, y grows downwards, x from 0 to the glyph's width.
const QHash<QChar, StrokeGlyph>& strokeGlyphs()
{
    // Angles are Qt's: degrees from three o'clock, positive counter-clockwise, so "90 -180" runs
    // from the top over the right side to the bottom. In B the box 0.3 0 5.2 5 has its top at x
    // 0.3 + 2.6 = 2.9, just where the line before it ends, so the bowl joins on smoothly. A letter
    // that begins with an arc needs an O first, since A draws a line from the current point to the
    // arc's start.
    static const QHash<QChar, StrokeGlyph> glyphs = {
        {u'A', {7.0, "M 0 10 L 3.5 0 L 7 10 M 1.3 6.6 L 5.7 6.6"}},
        {u'B', {6.0, "M 0 5 L 3 5 M 0 10 L 0 0 L 2.9 0 A 0.3 0 5.2 5 90 -180 M 3 5 A 0.5 5 5.5 5 90 -180 L 0 10"}},
        {u'C', {6.6, "O 0 0 7 10 48 A 0 0 7 10 48 264"}},
        {u'D', {6.6, "M 0 0 L 1.8 0 A -3 0 9.6 10 90 -180 L 0 10 L 0 0"}},
        {u'E', {5.6, "M 5.6 0 L 0 0 L 0 10 L 5.6 10 M 0 5 L 4.8 5"}},
        {u'F', {5.4, "M 5.4 0 L 0 0 L 0 10 M 0 5 L 4.6 5"}},
        {u'G', {7.0, "O 0 0 7 10 48 A 0 0 7 10 48 270 L 7 5.4 L 4 5.4"}},
        {u'H', {6.2, "M 0 0 L 0 10 M 6.2 0 L 6.2 10 M 0 5 L 6.2 5"}},
        {u'I', {0.0, "M 0 0 L 0 10"}},
        {u'J', {5.0, "M 5 0 L 5 7.4 A 0 4.8 5 5.2 0 -180"}},
        {u'K', {6.0, "M 0 0 L 0 10 M 6 0 L 0 6.2 M 2.2 4.1 L 6 10"}},
        {u'L', {5.2, "M 0 0 L 0 10 L 5.2 10"}},
        {u'M', {8.0, "M 0 10 L 0 0 L 4 8 L 8 0 L 8 10"}},
        {u'N', {6.6, "M 0 10 L 0 0 L 6.6 10 L 6.6 0"}},
        {u'O', {7.4, "O 0 0 7.4 10 0 A 0 0 7.4 10 0 360"}},
        {u'P', {6.0, "M 0 10 L 0 0 L 3 0 A 0.2 0 5.8 5.6 90 -180 L 0 5.6"}},
        {u'Q', {7.4, "O 0 0 7.4 10 0 A 0 0 7.4 10 0 360 M 4.4 7 L 7.4 10.4"}},
        {u'R', {6.2, "M 0 10 L 0 0 L 3 0 A 0.2 0 5.8 5.6 90 -180 L 0 5.6 M 3.2 5.6 L 6.2 10"}},
        {u'S', {6.0, "M 5.7 1.6 C 5.1 0.5 4.1 0 3 0 C 1.3 0 0.2 1 0.2 2.6 C 0.2 4.3 1.7 4.7 3 5 "
                     "C 4.6 5.3 6 5.9 6 7.4 C 6 9.1 4.7 10 3 10 C 1.7 10 0.6 9.4 0 8.3"}},
        {u'T', {6.4, "M 0 0 L 6.4 0 M 3.2 0 L 3.2 10"}},
        {u'U', {6.4, "M 0 0 L 0 6.8 A 0 3.6 6.4 6.4 180 180 L 6.4 0"}},
        {u'V', {7.0, "M 0 0 L 3.5 10 L 7 0"}},
        {u'W', {9.6, "M 0 0 L 2.3 10 L 4.8 2.6 L 7.3 10 L 9.6 0"}},
        {u'X', {6.6, "M 0 0 L 6.6 10 M 6.6 0 L 0 10"}},
        {u'Y', {7.0, "M 0 0 L 3.5 5.3 L 7 0 M 3.5 5.3 L 3.5 10"}},
        {u'Z', {6.2, "M 0 0 L 6.2 0 L 0 10 L 6.2 10"}},
        {u'?', {5.6, "O 0 0 5.6 5.6 160 A 0 0 5.6 5.6 160 -215 L 2.8 6 L 2.8 7 M 2.8 9.7 L 2.8 10"}},
        {u'!', {0.0, "M 0 0 L 0 6.8 M 0 9.7 L 0 10"}},
        {u'i', {0.0, "M 0 0 L 0 0.3 M 0 3.2 L 0 10"}},
        {u' ', {3.6, ""}},
    };
    return glyphs;
}

// Parses a glyph outline into a path on the glyph grid.
QPainterPath outlinePath(const char* outline)
{
    QPainterPath path;
    // The blank's empty outline must give no words at all; an empty word would be taken for a
    // command below.
    const QStringList words = QString::fromLatin1(outline).split(u' ', Qt::SkipEmptyParts);
    int at = 0;
    // Nothing checks the count, so each command in the table needs exactly as many numbers as it
    // reads.
    auto number = [&] { return words.at(at++).toDouble(); };
    while (at < words.size()) {
        const QString command = words.at(at++);
        if (command == u"M") {
            // x is read into a variable first because C++ leaves the order of a call's arguments
            // open; two number() calls in one argument list could swap x and y.
            const qreal x = number();
            path.moveTo(x, number());
        } else if (command == u"L") {
            const qreal x = number();
            path.lineTo(x, number());
        } else if (command == u"C") {
            const qreal x1 = number(), y1 = number(), x2 = number(), y2 = number(), x = number();
            path.cubicTo(x1, y1, x2, y2, x, number());
        } else {
            // Both arc commands begin with a box and an angle. Only O is tested for, so any other
            // letter is drawn as A.
            const qreal x = number(), y = number(), w = number(), h = number();
            const QRectF box(x, y, w, h);
            const qreal start = number();
            if (command == u"O") {
                path.arcMoveTo(box, start);
            } else {
                path.arcTo(box, start, number());
            }
        }
    }
    return path;
}

// Letter gap in grid units, between the ends of two glyphs.
constexpr qreal kLetterGap = 2.4;

// 5 x 7 capitals, one string of five (or three) pixels per row.
const QHash<QChar, QStringList>& pixelGlyphs()
{
    // The rows of one glyph must be equally long, as the step to the next letter is taken from the
    // first row.
    static const QHash<QChar, QStringList> glyphs = {
        {u'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {u'B', {"11110", "10001", "10001", "11110", "10001", "10001", "11110"}},
        {u'C', {"01110", "10001", "10000", "10000", "10000", "10001", "01110"}},
        {u'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
        {u'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
        {u'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
        {u'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
        {u'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {u'I', {"111", "010", "010", "010", "010", "010", "111"}},
        {u'J', {"00111", "00010", "00010", "00010", "00010", "10010", "01100"}},
        {u'K', {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}},
        {u'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
        {u'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
        {u'N', {"10001", "10001", "11001", "10101", "10011", "10001", "10001"}},
        {u'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
        {u'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
        {u'Q', {"01110", "10001", "10001", "10001", "10101", "10010", "01101"}},
        {u'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
        {u'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
        {u'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
        {u'U', {"10001", "10001", "10001", "10001", "10001", "10001", "01110"}},
        {u'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
        {u'W', {"10001", "10001", "10001", "10101", "10101", "10101", "01010"}},
        {u'X', {"10001", "10001", "01010", "00100", "01010", "10001", "10001"}},
        {u'Y', {"10001", "10001", "01010", "00100", "00100", "00100", "00100"}},
        {u'Z', {"11111", "00001", "00010", "00100", "01000", "10000", "11111"}},
        {u' ', {"000", "000", "000", "000", "000", "000", "000"}},
    };
    return glyphs;
}

// Lower case is drawn as capitals. The reference points into the static table, so it stays valid
// after the call.
const QStringList& pixelGlyph(QChar letter)
{
    const auto found = pixelGlyphs().find(letter.toUpper());
    return found != pixelGlyphs().end() ? found.value() : pixelGlyphs().find(u' ').value();
}

}  // namespace

// Works in grid units until the end. "AB" with capital height 20 and spacing 1 has scale 2 and
// advances 7 + (2.4 + 0.5) + 6 = 15.9 units, a width of 31.8. capHeight must not be zero, because
// the spacing is divided by the scale.
StrokeText strokeText(const QString& text, qreal capHeight, qreal letterSpacing)
{
    const qreal scale = capHeight / 10.0;
    StrokeText result;
    qreal x = 0;
    for (int i = 0; i < text.size(); ++i) {
        // The lookup is case-sensitive, unlike the pixel letters: i has a glyph of its own, and
        // other small letters come out blank.
        const StrokeGlyph glyph = strokeGlyphs().value(text.at(i), strokeGlyphs().value(u' '));
        QPainterPath letter = outlinePath(glyph.outline);
        // The grid has the baseline at y 10; the shift puts it at 0, with the capitals above it at
        // negative y.
        letter.translate(x, -10.0);
        result.centreLines.addPath(letter);
        x += glyph.advance;
        if (i + 1 < text.size()) {
            // No gap follows the last letter, or centred text would sit too far left.
            // letterSpacing is in final units, so it is converted to grid units here.
            x += kLetterGap + letterSpacing / scale;
        }
    }
    QTransform toSize;
    toSize.scale(scale, scale);
    // Scaling the path and not the painter leaves the pen width as the caller gave it.
    result.centreLines = toSize.map(result.centreLines);
    result.width = x * scale;
    return result;
}

void drawStrokeText(QPainter& painter, const QString& text, QPointF centre, qreal capHeight,
                    qreal penWidth, const QColor& colour, qreal letterSpacing)
{
    const StrokeText run = strokeText(text, capHeight, letterSpacing);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The baseline goes half a capital height below the centre: with centre y 50 and height 20 it
    // lies at 60 and the capitals reach up to 40.
    painter.translate(centre.x() - run.width / 2, centre.y() + capHeight / 2);
    painter.drawPath(run.centreLines);
    painter.restore();
}

// Must use the same step as drawPixelText. "HI" takes 5 + 1 + 3 + 1 - 1 = 9 pixels, or 5 + 2 + 3 +
// 2 - 1 = 11 in bold.
int pixelTextWidth(const QString& text, bool bold)
{
    int width = 0;
    for (QChar letter : text) {
        width += pixelGlyph(letter).first().size() + (bold ? 2 : 1);
    }
    // The gap after the last letter is dropped; an empty text has no such gap and would otherwise
    // measure -1.
    return text.isEmpty() ? 0 : width - 1;
}

void drawPixelText(QPainter& painter, const QString& text, QPoint topLeft, const QColor& colour,
                   bool bold)
{
    int x = topLeft.x();
    for (QChar letter : text) {
        const QStringList& rows = pixelGlyph(letter);
        for (int row = 0; row < rows.size(); ++row) {
            for (int column = 0; column < rows.at(row).size(); ++column) {
                if (rows.at(row).at(column) == u'1') {
                    // Bold widens each pixel by one to the right, which is why a bold letter steps
                    // one pixel further.
                    painter.fillRect(x + column, topLeft.y() + row, bold ? 2 : 1, 1, colour);
                }
            }
        }
        x += rows.first().size() + (bold ? 2 : 1);
    }
}

// An odd width centres exactly: 9 pixels around 48 cover 44 to 52. An even width has its extra
// pixel on the left.
void drawPixelTextCentred(QPainter& painter, const QString& text, int centreX, int top,
                          const QColor& colour, bool bold)
{
    drawPixelText(painter, text, QPoint(centreX - pixelTextWidth(text, bold) / 2, top), colour,
                  bold);
}

}  // namespace lettering
