#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// Drawing pieces that several pictures share.
namespace painting {

// The skin's colours.
namespace colours {
inline const QColor kNavyDeep{0x0a, 0x22, 0x4e};
inline const QColor kNavy{0x17, 0x3f, 0x85};
inline const QColor kNavyLight{0x2f, 0x68, 0xc0};
inline const QColor kPaleColumnTop{0xe4, 0xec, 0xf4};
inline const QColor kPaleColumnBottom{0xcd, 0xdb, 0xea};
inline const QColor kPanelTop{0xee, 0xf4, 0xf9};
inline const QColor kPanelBottom{0xd9, 0xe6, 0xf1};
inline const QColor kInk{0x1d, 0x33, 0x55};
inline const QColor kSelectedTop{0x86, 0xd2, 0x5e};
inline const QColor kSelectedBottom{0x3c, 0x98, 0x2c};
inline const QColor kHoverBorder{0x3f, 0x86, 0xd4};
inline const QColor kDataColours[4] = {{0x35, 0x7f, 0xd8}, {0xf0, 0x9c, 0x2a}, {0x4f, 0xb0, 0x4a}, {0x9a, 0x63, 0xcf}};
}  // namespace colours

QImage newCanvas(QSize size, const QColor& fill = Qt::transparent);

// A brushed-metal texture: horizontal streaks, lit from the top.
QImage brushedMetal(QSize size, quint32 seed);

// A blurred, tinted copy of a shape, for soft shadows and glows.
QImage softShadow(const QPainterPath& shape, QSize canvas, int radius, const QColor& colour);

QLinearGradient verticalGradient(qreal top, qreal bottom, const QColor& from, const QColor& to);

// A two-colour mask: black inside the rounded rectangle, white outside.
QImage roundedMask(QSize size, int radius);
QPainterPath roundedOutline(QSize size, int radius);

// Raised glossy panel, as used by the tabs, mode buttons and push buttons.
struct PanelLook
{
    QColor top, bottom, border, highlight;
};
void drawPanel(QPainter& painter, const QRectF& box, qreal radius, const PanelLook& look);

// A hard disk seen from the front and a little above; `led` lights it.
void drawDrive(QPainter& painter, const QRectF& box, const QColor& led);
// The classic storage cylinder filled with coloured data bands.
void drawCylinder(QPainter& painter, const QRectF& box, const QList<QColor>& bands, bool faded);
void drawGear(QPainter& painter, QPointF centre, qreal radius, int teeth, const QColor& colour);
void drawWarningSign(QPainter& painter, const QRectF& box);
void drawPowerSymbol(QPainter& painter, QPointF centre, qreal radius, qreal penWidth,
                     const QColor& colour);
void drawArrow(QPainter& painter, QPointF from, QPointF to, qreal width, const QColor& colour);
void drawScrew(QPainter& painter, QPointF centre, qreal radius, qreal angleDegrees);

}  // namespace painting
