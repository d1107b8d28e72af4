// Icons: the notification-area states and window icon, the menu icons and
// the 32 x 32 tree icons.
#include "art.h"
#include "lettering.h"
#include "painting.h"
#include "picturefiles.h"

#include <QPainter>
#include <QRadialGradient>

using namespace painting;

namespace art {
namespace {

enum class Bar { Green, Red, Yellow, Grey };

struct BarColours
{
    QColor light, dark, edge;
};

// Green leaves the switch for the final return, so every path returns a colour set, even for a
// value outside the enumeration.
BarColours barColours(Bar bar)
{
    switch (bar) {
    case Bar::Red:
        return {QColor(0xff, 0x7a, 0x6e), QColor(0xc4, 0x1e, 0x14), QColor(0x6e, 0x0b, 0x06)};
    case Bar::Yellow:
        return {QColor(0xff, 0xf0, 0x7a), QColor(0xe6, 0xaa, 0x00), QColor(0x7a, 0x55, 0x00)};
    case Bar::Grey:
        return {QColor(0xdc, 0xe1, 0xe8), QColor(0x8c, 0x95, 0xa2), QColor(0x4a, 0x52, 0x5e)};
    case Bar::Green:
        break;
    }
    return {QColor(0x9c, 0xf0, 0x7c), QColor(0x22, 0x9a, 0x2a), QColor(0x0d, 0x52, 0x12)};
}

// One drive bar of a state icon; a red bar is shorter and ends in a
// warning sign, so that the states stay apart at 16 x 16.
void drawStateBar(QPainter& painter, qreal top, Bar bar)
{
    const BarColours colour = barColours(bar);
    const bool warned = bar == Bar::Red;
    // With the one-pixel outline a full bar covers exactly 0 to 16 across. A red one ends at 11,
    // and its sign, which starts at 8, overlaps that end and therefore has to be drawn after the
    // bar.
    const QRectF box(0.5, top + 0.5, warned ? 10 : 15, 6);
    painter.setPen(QPen(colour.edge, 1));
    painter.setBrush(verticalGradient(box.top(), box.bottom(), colour.light, colour.dark));
    painter.drawRoundedRect(box, 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(QRectF(2, top + 3, 1.5, 1.5));
    if (warned) {
        drawWarningSign(painter, QRectF(8, top - 0.5, 8, 7.5));
    }
}

QImage stateIcon(Bar upper, Bar lower)
{
    QImage icon = newCanvas(QSize(16, 16));
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // The upper bar's sign may reach into the lower bar, so draw bottom-up.
    drawStateBar(painter, 8.5, lower);
    drawStateBar(painter, 1, upper);
    return icon;
}

// Nothing is scaled: `size` must be the one the draw function's coordinates are written for, 16
// for the menu icons and 32 for the tree and exit icons.
QImage drawnIcon(int size, void (*draw)(QPainter&))
{
    QImage icon = newCanvas(QSize(size, size));
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return icon;
}

// The highlight sits up and to the left of the centre. The far rim is about 1.57 radii away from
// it, beyond the gradient's 1.45, so the lower right reaches the darkest tone. The outline is a
// twelfth of the radius but at least 0.9: radius 14.5 gives about 1.2, radius 7 gets 0.9. Pen and
// brush stay changed for the caller.
void drawBall(QPainter& painter, QPointF centre, qreal radius, const QColor& base)
{
    QRadialGradient ball(centre - QPointF(radius * 0.35, radius * 0.45), radius * 1.45);
    ball.setColorAt(0, base.lighter(165));
    ball.setColorAt(0.55, base);
    ball.setColorAt(1, base.darker(170));
    painter.setPen(QPen(base.darker(220), std::max<qreal>(0.9, radius / 12)));
    painter.setBrush(ball);
    painter.drawEllipse(centre, radius, radius);
}

void drawAboutMenuIcon(QPainter& painter)
{
    drawBall(painter, QPointF(8, 8), 7, QColor(0x2f, 0x78, 0xd2));
    lettering::drawStrokeText(painter, QStringLiteral("?"), QPointF(8.2, 8.2), 8, 1.8, Qt::white, 0);
}

void drawShowMenuIcon(QPainter& painter)
{
    // The dark pass goes first; in the other order it would cover the bright one at the same
    // place.
    drawPowerSymbol(painter, QPointF(8, 8.8), 5.6, 3.4, QColor(0x0f, 0x4f, 0x18));
    drawPowerSymbol(painter, QPointF(8, 8.8), 5.6, 2.0, QColor(0x3c, 0xb8, 0x46));
}

void drawCloseMenuIcon(QPainter& painter)
{
    // Both strokes are drawn in dark before either is drawn in red. Finishing one stroke at a time
    // would lay the second one's dark edge across the first at the crossing. The widths 4.2 and
    // 2.4 leave 0.9 of dark on each side.
    for (const auto& [width, colour] : {std::pair{4.2, QColor(0x6e, 0x0b, 0x06)},
                                        std::pair{2.4, QColor(0xe4, 0x3b, 0x2e)}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
}

void drawExitIcon(QPainter& painter)
{
    drawBall(painter, QPointF(16, 16), 14.5, QColor(0xd8, 0x2a, 0x20));
    // drawBall leaves its outline pen set, and the gloss must have no outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(2, 16, QColor(255, 255, 255, 150), QColor(255, 255, 255, 0)));
    painter.drawEllipse(QRectF(7, 2.5, 18, 12));
    drawPowerSymbol(painter, QPointF(16, 17), 7.5, 3, Qt::white);
}

const QColor kLedGreen{0x4c, 0xd2, 0x4a};

void drawControllerIcon(QPainter& painter)
{
    // The drives are 11.5 high but only 9 apart, so neighbours overlap by 2.5. Going from the
    // bottom up lets each drive cover the top of the space it shares with the one below. The
    // lowest ends at 20.5 + 11.5 = 32, the edge of the canvas.
    for (int drive = 2; drive >= 0; --drive) {
        drawDrive(painter, QRectF(2.5, 2.5 + drive * 9, 27, 11.5), kLedGreen);
    }
}

void drawDiskIcon(QPainter& painter)
{
    drawDrive(painter, QRectF(1.5, 6.5, 29, 19), kLedGreen);
}

// Serves both as the icon of a normal set and as the base of the abnormal one, so a change here
// shows in both. The drives span 4 to 15 and 16.5 to 27.5.
void drawRaidFrame(QPainter& painter)
{
    painter.setPen(QPen(QColor(0x1f, 0x5a, 0xb0), 1.4));
    painter.setBrush(verticalGradient(1, 31, QColor(0xd8, 0xe8, 0xfb, 230), QColor(0x9e, 0xc3, 0xee, 230)));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    drawDrive(painter, QRectF(4, 4, 24, 11), kLedGreen);
    drawDrive(painter, QRectF(4, 16.5, 24, 11), kLedGreen);
}

void drawBrokenRaidIcon(QPainter& painter)
{
    drawRaidFrame(painter);
    // Drawn last, as it covers the lower right part of the frame and of the second drive.
    drawWarningSign(painter, QRectF(15, 14, 17, 16));
}

}  // namespace

// In the file names port 0 is the upper bar and port 1 the lower, as the arguments of stateIcon
// show: port0_error has red above green. The two-bar state icons go out through writePalettePng,
// the others through writeAlphaPng. The ready icon is drawn once and stored under two names.
void writeIconPictures(PictureFolder& folder)
{
    const QImage ready = stateIcon(Bar::Green, Bar::Green);
    folder.writePalettePng(QStringLiteral("port_ready.png"), ready);
    folder.writePalettePng(QStringLiteral("Raidlogo.png"), ready);
    folder.writePalettePng(QStringLiteral("port01_error.png"), stateIcon(Bar::Red, Bar::Red));
    folder.writePalettePng(QStringLiteral("port0_error.png"), stateIcon(Bar::Red, Bar::Green));
    folder.writePalettePng(QStringLiteral("port1_error.png"), stateIcon(Bar::Green, Bar::Red));
    folder.writePalettePng(QStringLiteral("rebuild.png"), stateIcon(Bar::Yellow, Bar::Yellow));
    folder.writePalettePng(QStringLiteral("port_disable.png"), stateIcon(Bar::Grey, Bar::Grey));

    folder.writeAlphaPng(QStringLiteral("tray_about.png"), drawnIcon(16, drawAboutMenuIcon));
    folder.writeAlphaPng(QStringLiteral("tray_show.png"), drawnIcon(16, drawShowMenuIcon));
    folder.writeAlphaPng(QStringLiteral("tray_close.png"), drawnIcon(16, drawCloseMenuIcon));

    folder.writeAlphaPng(QStringLiteral("Exit.png"), drawnIcon(32, drawExitIcon));
    folder.writeAlphaPng(QStringLiteral("Controller.png"), drawnIcon(32, drawControllerIcon));
    folder.writeAlphaPng(QStringLiteral("NormalRaid.png"), drawnIcon(32, drawRaidFrame));
    folder.writeAlphaPng(QStringLiteral("AbnormalRaid.png"), drawnIcon(32, drawBrokenRaidIcon));
    folder.writeAlphaPng(QStringLiteral("NormalDisk.png"), drawnIcon(32, drawDiskIcon));
}

}  // namespace art
