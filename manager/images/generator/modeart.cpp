// The configuration page's mode buttons: a drawing of each mode on a
// raised card, with the mode's name.
#include "art.h"
#include "layout.h"
#include "lettering.h"
#include "painting.h"
#include "picturefiles.h"

#include <QPainter>

using namespace painting;

namespace art {
namespace {

// Shared by the buttons and their mask, which must cover each other exactly. The drawings use
// fixed pixel places on this size, with x 48 as the middle.
const QSize kModeButtonSize(96, 67);
// The disks mirror each other about x 48: 13 to 37 and 59 to 83, each 13 from its edge, with a gap
// of 22 for the signs between them.
const QRectF kLeftDisk(13, 16, 24, 31);
const QRectF kRightDisk(59, 16, 24, 31);

// The index is not checked; the drawings here use 0 to 3.
QColor data(int block)
{
    return colours::kDataColours[block];
}

// The data to be stored: a row of coloured blocks above the disks, split
// towards both of them.
void drawDataRow(QPainter& painter, const QList<QColor>& blocks)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal blockWidth = 8, gap = 1.5;
    // Gaps lie only between blocks. Four blocks take 4 * 8 + 3 * 1.5 = 36.5 and start at 48 -
    // 18.25 = 29.75.
    const qreal width = blocks.size() * blockWidth + (blocks.size() - 1) * gap;
    qreal x = 48 - width / 2;
    for (const QColor& block : blocks) {
        painter.setPen(QPen(block.darker(170), 0.8));
        painter.setBrush(verticalGradient(5, 11, block.lighter(140), block));
        painter.drawRoundedRect(QRectF(x, 5, blockWidth, 6), 1.2, 1.2);
        x += blockWidth + gap;
    }
    // The fork towards the two disks.
    painter.setPen(QPen(QColor(0x4a, 0x5c, 0x72), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath fork;
    fork.moveTo(48, 12);
    fork.lineTo(48, 14.5);
    // The prongs come down at x 33 and 63 and end at y 18. The top of a disk there lies at about y
    // 17, so the ends reach slightly into it; the disks have to be drawn after this row to cover
    // them.
    fork.moveTo(kLeftDisk.center().x() + 8, 18);
    fork.quadTo(kLeftDisk.center().x() + 8, 14.5, kLeftDisk.center().x() + 14, 14.5);
    fork.lineTo(kRightDisk.center().x() - 14, 14.5);
    fork.quadTo(kRightDisk.center().x() - 8, 14.5, kRightDisk.center().x() - 8, 18);
    painter.drawPath(fork);
    painter.restore();
}

// Blocks go to the disks in turn, 0 and 2 to the left and 1 and 3 to the right, as striping
// spreads them.
void drawStripe(QPainter& painter)
{
    drawDataRow(painter, {data(0), data(1), data(2), data(3)});
    drawCylinder(painter, kLeftDisk, {data(0), data(2)}, false);
    drawCylinder(painter, kRightDisk, {data(1), data(3)}, false);
}

// Both disks hold the same two blocks, and the two short lines between them form an equals sign
// centred on x 48.
void drawMirror(QPainter& painter)
{
    drawDataRow(painter, {data(0), data(1)});
    drawCylinder(painter, kLeftDisk, {data(0), data(1)}, false);
    drawCylinder(painter, kRightDisk, {data(0), data(1)}, false);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x2a, 0x3c, 0x52), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(44, 31), QPointF(52, 31));
    painter.drawLine(QPointF(44, 36), QPointF(52, 36));
    painter.restore();
}

// Mirror that keeps the first disk's data: it is copied across.
void drawBackup(QPainter& painter)
{
    // Without a data row above, the disks move up by 6. The arrow at y 25 is then almost level
    // with their middle at 25.5 and fits into the gap between x 37 and 59.
    drawCylinder(painter, kLeftDisk.translated(0, -6), {data(0), data(1)}, false);
    drawCylinder(painter, kRightDisk.translated(0, -6), {data(0), data(1)}, false);
    const QColor sign(0x2a, 0x3c, 0x52);
    drawArrow(painter, QPointF(40, 25), QPointF(57, 25), 2.4, sign);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(sign, 1.4, Qt::DashLine, Qt::RoundCap));
    painter.drawLine(QPointF(40, 32), QPointF(55, 32));
    painter.restore();
}

// The second disk carries on with blocks 2 and 3 where the first one ends, and the plus sign and
// common frame show the two adding up to one space. The frame comes first, so that its translucent
// fill lies behind the disks.
void drawJbod(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colours::kNavyLight, 1.2, Qt::DashLine));
    painter.setBrush(QColor(0x2f, 0x68, 0xc0, 28));
    painter.drawRoundedRect(QRectF(8.5, 4.5, 79, 46), 6, 6);
    painter.restore();
    drawCylinder(painter, kLeftDisk.translated(0, -6), {data(0), data(1)}, false);
    drawCylinder(painter, kRightDisk.translated(0, -6), {data(2), data(3)}, false);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x2a, 0x3c, 0x52), 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(48, 20), QPointF(48, 30));
    painter.drawLine(QPointF(43, 25), QPointF(53, 25));
    painter.restore();
}

// Two plain disks, each on its own connector.
void drawNormal(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QRectF& disk : {kLeftDisk.translated(0, -9), kRightDisk.translated(0, -9)}) {
        const qreal x = disk.center().x();
        painter.setPen(QPen(QColor(0x30, 0x3a, 0x46), 2, Qt::SolidLine, Qt::RoundCap));
        // The cable starts 2 above the disk's lower edge, and the cylinder drawn last hides that
        // end.
        painter.drawLine(QPointF(x, disk.bottom() - 2), QPointF(x, 44));
        painter.setPen(QPen(QColor(0x1e, 0x25, 0x2e), 0.8));
        painter.setBrush(verticalGradient(44, 50, QColor(0xe0, 0x4a, 0x3a), QColor(0x9a, 0x1c, 0x12)));
        painter.drawRoundedRect(QRectF(x - 5, 44, 10, 5.5), 1, 1);
        drawCylinder(painter, disk, {}, false);
    }
    painter.restore();
}

// The fill shows only outside the card's rounded corners. The half-pixel inset puts the one-pixel
// border on whole pixels, which keeps its straight sides sharp, and the drawing goes on after the
// panel, which would otherwise cover it.
QImage modeButton(void (*drawing)(QPainter&), const QString& caption, Face face)
{
    QImage button = newCanvas(kModeButtonSize, QColor(0xdd, 0xe8, 0xf2));
    QPainter painter(&button);
    drawPanel(painter, QRectF(0.5, 0.5, button.width() - 1, button.height() - 1),
              layout::kModeCornerRadius, cardLook(face));
    drawing(painter);
    drawCardCaption(painter, caption, button.width() / 2 + 1, 55, face);
    return button;
}

}  // namespace

void writeModeButtonPictures(PictureFolder& folder)
{
    struct Mode
    {
        const char* name;
        void (*drawing)(QPainter&);
        const char* caption;
    };
    // Raid1 and Backup share the caption MIRROR, so only the drawing tells these two buttons
    // apart.
    const Mode modes[] = {
        {"Raid0", drawStripe, "STRIPE"},   {"Raid1", drawMirror, "MIRROR"},
        {"JBOD", drawJbod, "JBOD"},        {"NonRaid", drawNormal, "NORMAL"},
        {"Backup", drawBackup, "MIRROR"},
    };
    for (const Mode& mode : modes) {
        writeFaceTriple(folder, mode.name, [&](Face face) {
            return modeButton(mode.drawing, QLatin1String(mode.caption), face);
        });
    }
    // One mask serves all the modes, because every button has the same size and corner radius.
    folder.writeBmp(QStringLiteral("Raid_mask.bmp"),
                    roundedMask(kModeButtonSize, layout::kModeCornerRadius));
}

}  // namespace art
