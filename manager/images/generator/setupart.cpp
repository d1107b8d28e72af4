// The setup program's pictures: the wizard's background with its window
// shape, the push buttons, the close button, the launch check box and the
// program icon. They share the manager's metal and glass.
#include "art.h"
#include "layout.h"
#include "painting.h"
#include "picturefiles.h"

#include <QPainter>

using namespace painting;

namespace art {
namespace {

// Outside the window shape the wizard's picture is this colour; the setup
// program cuts its window region along it.
const QColor kShapeKey(255, 0, 255);
// The text panel, which the check box's own background matches.
const QColor kTextPanel(71, 93, 173);

// A flat plate with a rim, lit from the top.
void drawPlate(QPainter& painter, const QRect& area, const QColor& top, const QColor& bottom, qreal radius)
{
    const QRectF plate = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x86, 0x90, 0x9c), 1));
    painter.setBrush(verticalGradient(plate.top(), plate.bottom(), top, bottom));
    painter.drawRoundedRect(plate, radius, radius);
    painter.restore();
}

// A pale plate along the top that carries the dark title text.
void drawTitlePlate(QPainter& painter)
{
    drawPlate(painter, layout::kWizardTitlePlate, QColor(0xfd, 0xfe, 0xff), QColor(0xd6, 0xdc, 0xe3), 6);
}

// The dark glass band behind the heading text.
void drawHeadingBand(QPainter& painter)
{
    const QRectF band(layout::kWizardHeadingBand);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x06, 0x16, 0x33), 1));
    painter.setBrush(verticalGradient(band.top(), band.bottom(), colours::kNavyLight, colours::kNavyDeep));
    painter.drawRoundedRect(band.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    const QRectF gloss(band.left() + 3, band.top() + 2, band.width() - 6, band.height() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(gloss.top(), gloss.bottom(), QColor(255, 255, 255, 70),
                                      QColor(255, 255, 255, 6)));
    painter.drawRoundedRect(gloss, 5, 5);
    painter.restore();
}

// A desktop computer: a monitor showing the product badge and a tower with
// two drives, on the pale panel at the left.
void drawComputer(QPainter& painter, QSize canvas, const QRectF& panel)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF monitor(panel.left() + 12, panel.top() + 52, 112, 86);
    const QRectF tower(monitor.right() + 8, monitor.top() + 18, 36, 112);

    QPainterPath towerShape;
    towerShape.addRoundedRect(tower, 4, 4);
    painter.drawImage(0, 0, softShadow(towerShape.translated(2, 4), canvas, 6, QColor(0, 0, 0, 90)));
    painter.setPen(QPen(QColor(0x3a, 0x44, 0x50), 1));
    painter.setBrush(verticalGradient(tower.top(), tower.bottom(), QColor(0xe9, 0xed, 0xf2),
                                      QColor(0x9b, 0xa6, 0xb2)));
    painter.drawRoundedRect(tower, 4, 4);
    drawDrive(painter, QRectF(tower.left() + 4, tower.top() + 10, 28, 14), QColor(0x4f, 0xd0, 0x4a));
    drawDrive(painter, QRectF(tower.left() + 4, tower.top() + 30, 28, 14), QColor(0x4f, 0xd0, 0x4a));
    drawPowerSymbol(painter, QPointF(tower.center().x(), tower.bottom() - 16), 5, 1.6,
                    QColor(0x2f, 0x68, 0xc0));

    // The monitor: stand, bezel, screen with the badge and a gloss.
    const QRectF neck(monitor.center().x() - 9, monitor.bottom(), 18, 18);
    const QRectF foot(monitor.center().x() - 34, neck.bottom() - 2, 68, 9);
    painter.setBrush(verticalGradient(neck.top(), foot.bottom(), QColor(0xb9, 0xc3, 0xce),
                                      QColor(0x5d, 0x68, 0x75)));
    painter.drawRect(neck);
    painter.drawRoundedRect(foot, 4, 4);
    painter.setBrush(verticalGradient(monitor.top(), monitor.bottom(), QColor(0x5b, 0x64, 0x6f),
                                      QColor(0x26, 0x2c, 0x34)));
    painter.drawRoundedRect(monitor, 7, 7);
    const QRectF screen = monitor.adjusted(7, 7, -7, -12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(screen.top(), screen.bottom(), colours::kNavyLight, colours::kNavyDeep));
    painter.drawRect(screen);
    drawEmblem(painter, screen.center(), 20);
    painter.setBrush(verticalGradient(screen.top(), screen.center().y(), QColor(255, 255, 255, 60),
                                      QColor(255, 255, 255, 0)));
    painter.drawRect(QRectF(screen.left(), screen.top(), screen.width(), screen.height() / 2));
    painter.setBrush(QColor(0x4f, 0xd0, 0x4a));
    painter.drawEllipse(QPointF(monitor.right() - 12, monitor.bottom() - 6), 1.8, 1.8);
    painter.restore();
}

void drawComputerPanel(QPainter& painter, QSize canvas)
{
    const QRectF panel(layout::kWizardComputerPanel);
    const QPainterPath inside = drawSunkenEdge(painter, panel);
    painter.save();
    painter.setClipPath(inside);
    painter.fillRect(panel, verticalGradient(panel.top(), panel.bottom(), colours::kPanelTop,
                                             colours::kPaleColumnBottom));
    painter.restore();
    drawInnerShadow(painter, canvas, inside);
    drawComputer(painter, canvas, panel);
}

// The flat blue panel under the texts, the progress bar and the check box.
void drawTextPanel(QPainter& painter)
{
    const QRectF panel(layout::kWizardTextPanel);
    drawSunkenEdge(painter, panel);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTextPanel);
    painter.drawRoundedRect(panel, 8, 8);
    painter.restore();
}

// The grey bar under the buttons: a smooth gradient, so that a button's
// picture cut at one place fits at any other place along it.
void drawButtonBar(QPainter& painter)
{
    drawPlate(painter, layout::kWizardButtonBar, QColor(0xe3, 0xe7, 0xeb), QColor(0xa9, 0xb1, 0xba), 6);
}

// Paints everything outside the window shape in the key colour, without
// smoothing, so that no pixel at the edge comes close to the key.
void keyOutsideShape(QImage& picture)
{
    QImage inside(picture.size(), QImage::Format_RGB32);
    inside.fill(Qt::black);
    {
        QPainter painter(&inside);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(roundedOutline(picture.size(), layout::kWizardCornerRadius), Qt::white);
    }
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (inside.pixel(x, y) != qRgb(255, 255, 255)) {
                picture.setPixel(x, y, kShapeKey.rgb());
            }
        }
    }
}

QImage wizardBackground()
{
    const QSize size = layout::kWizard.size();
    QImage background = brushedMetal(size, 0x5eed0101u).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&background);
        painter.setRenderHint(QPainter::Antialiasing);
        drawTitlePlate(painter);
        drawHeadingBand(painter);
        drawComputerPanel(painter, size);
        drawTextPanel(painter);
        drawButtonBar(painter);
        drawWindowFrame(painter, size, layout::kWizardCornerRadius);
    }
    QImage shaped = background.convertToFormat(QImage::Format_RGB32);
    keyOutsideShape(shaped);
    return shaped;
}

// Push button faces: normal, pressed (also the latched state) and under the mouse.
QImage pushButtonFace(const QImage& background, Face face)
{
    QImage button = background.copy(layout::kWizardStartButton);
    QPainter painter(&button);
    PanelLook look{colours::kNavyLight, colours::kNavy, colours::kNavyDeep, QColor(255, 255, 255, 150)};
    if (face == Face::Rollover) {
        look = {QColor(0x5a, 0x93, 0xe4), colours::kNavyLight, colours::kNavyDeep, QColor(255, 255, 255, 200)};
    } else if (face == Face::Click) {
        look = {colours::kNavyDeep, colours::kNavy, QColor(0x03, 0x0c, 0x1f), QColor(255, 255, 255, 40)};
    }
    drawPanel(painter, QRectF(button.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, look);
    return button;
}

enum class CloseLook { Normal, Hover, Disabled };

QImage closeButton(const QImage& background, CloseLook look)
{
    QImage button = background.copy(layout::kWizardClose).convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&button);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(button.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool hover = look == CloseLook::Hover;
    painter.setPen(QPen(hover ? QColor(0x7a, 0x12, 0x0c) : QColor(0x7c, 0x86, 0x92), 1));
    painter.setBrush(hover ? verticalGradient(face.top(), face.bottom(), QColor(0xf0, 0x6a, 0x55),
                                              QColor(0xb8, 0x24, 0x16))
                           : verticalGradient(face.top(), face.bottom(), QColor(0xf4, 0xf6, 0xf8),
                                              QColor(0xb9, 0xc1, 0xca)));
    painter.drawRoundedRect(face, 3, 3);
    QColor glyph = hover ? QColor(Qt::white) : QColor(0x3a, 0x44, 0x50);
    if (look == CloseLook::Disabled) {
        glyph = QColor(0x9a, 0xa3, 0xad);
    }
    painter.setPen(QPen(glyph, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = face.center();
    painter.drawLine(centre + QPointF(-3.5, -3.5), centre + QPointF(3.5, 3.5));
    painter.drawLine(centre + QPointF(-3.5, 3.5), centre + QPointF(3.5, -3.5));
    return button;
}

QImage checkBox(bool checked)
{
    QImage box(layout::kWizardCheckBox, QImage::Format_RGB32);
    box.fill(kTextPanel);
    QPainter painter(&box);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(3.5, 4.5, 14, 14);
    painter.setPen(QPen(QColor(0x0a, 0x1c, 0x40), 1));
    painter.setBrush(verticalGradient(frame.top(), frame.bottom(), QColor(0xd9, 0xe2, 0xee), Qt::white));
    painter.drawRoundedRect(frame, 2.5, 2.5);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(frame.left() + 3, frame.center().y());
        tick.lineTo(frame.left() + 6, frame.bottom() - 3.5);
        tick.lineTo(frame.right() - 2.5, frame.top() + 3);
        painter.setPen(QPen(QColor(0x2c, 0x9a, 0x2a), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    return box;
}

// The program icon: the product badge with a green arrow into it.
QImage programIcon(int size)
{
    QImage icon = newCanvas(QSize(size, size));
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = size * 0.44;
    drawEmblem(painter, QPointF(size / 2.0, size / 2.0), radius - 1);
    if (size >= 32) {
        const qreal tip = size * 0.95;
        drawArrow(painter, QPointF(size * 0.80, size * 0.42), QPointF(size * 0.80, tip), size / 10.0,
                  QColor(0xf0, 0x9c, 0x2a));
    }
    return icon;
}

}  // namespace

void writeSetupPictures(PictureFolder& folder)
{
    const QImage background = wizardBackground();
    folder.writeBmp(QStringLiteral("background.bmp"), background);
    folder.writeBmp(QStringLiteral("button_normal.bmp"), pushButtonFace(background, Face::Normal));
    folder.writeBmp(QStringLiteral("button_down.bmp"), pushButtonFace(background, Face::Click));
    folder.writeBmp(QStringLiteral("button_hover.bmp"), pushButtonFace(background, Face::Rollover));
    folder.writeBmp32(QStringLiteral("close_normal.bmp"), closeButton(background, CloseLook::Normal));
    folder.writeBmp32(QStringLiteral("close_hover.bmp"), closeButton(background, CloseLook::Hover));
    folder.writeBmp(QStringLiteral("close_disabled.bmp"), closeButton(background, CloseLook::Disabled));
    folder.writeBmp(QStringLiteral("check_unchecked.bmp"), checkBox(false));
    folder.writeBmp(QStringLiteral("check_checked.bmp"), checkBox(true));
    folder.writeIcon(QStringLiteral("setup.ico"),
                     {{programIcon(48), 32}, {programIcon(32), 32}, {programIcon(16), 24}});
}

}  // namespace art
