// The pop-up window's pictures: background, shape, title strips by kind
// and the push buttons.
#include "art.h"
#include "layout.h"
#include "lettering.h"
#include "painting.h"
#include "picturefiles.h"

#include <QPainter>
#include <QRadialGradient>

using namespace painting;

namespace art {
namespace {

// In the window's coordinates, centred on the title strip: 134 is half of 268. The oval runs from
// y = -40 to 36, so its upper part lies outside the picture and only the lower curve shows.
QRectF popupTitleOval()
{
    const qreal centreX = layout::kPopupTitle.left() + layout::kPopupTitle.width() / 2.0;
    return QRectF(centreX - 134, -40, 268, 76);
}

// The light area that holds the message and the OK button.
QRectF messageWell()
{
    // The margins are 18 on the left, right and bottom: 36 is twice 18, and 64 is the top offset
    // 46 plus 18.
    return QRectF(18, 46, layout::kPopup.width() - 36, layout::kPopup.height() - 64);
}

// Paints from back to front, so the order of the calls matters. The texture's seed is a constant,
// so each run asks for the same metal.
QImage buildPopupBackground()
{
    const QSize size = layout::kPopup.size();
    QImage background = brushedMetal(size, 0x5eed0002u).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&background);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF well = messageWell();
    const QPainterPath inside = drawSunkenEdge(painter, well);
    painter.fillPath(inside, verticalGradient(well.top(), well.bottom(), colours::kPanelTop,
                                              colours::kPanelBottom));
    // Has to follow the fill of the same path, which would otherwise cover the shadow.
    drawInnerShadow(painter, size, inside);
    // An engraved line between the message and its button.
    const qreal lineY = layout::kPopupButton.top() - 7.5;
    // A dark line with a light one directly beneath it looks like a groove lit from above.
    painter.fillRect(QRectF(well.left() + 30, lineY, well.width() - 60, 1), QColor(0xa9, 0xbc, 0xcf));
    painter.fillRect(QRectF(well.left() + 30, lineY + 1, well.width() - 60, 1), QColor(255, 255, 255, 220));

    drawTitleOval(painter, size, popupTitleOval(), 2.5);
    drawCornerScrews(painter, {{13.5, 13.5}, {size.width() - 13.5, 13.5}, {13.5, size.height() - 10.5},
                               {size.width() - 13.5, size.height() - 10.5}}, 4.2);
    // Drawn last, over everything else. writePopupPictures gives the same corner radius to the
    // mask, so frame and mask change together.
    drawWindowFrame(painter, size, layout::kPopupCornerRadius);
    return background;
}

// Built on the first call and then kept; message.bmp and the title strips all come from this one
// picture.
const QImage& popupBackground()
{
    static const QImage background = buildPopupBackground();
    return background;
}

// The kind's sign, drawn in a box of 14 x 14 at its centre.
void drawKindSign(QPainter& painter, QPointF centre, int kind)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The side of 15 equals signWidth in titlePicture, which reserves the room for the sign.
    const QRectF box(centre.x() - 7.5, centre.y() - 7.5, 15, 15);
    if (kind == 1) {
        drawWarningSign(painter, box.adjusted(-0.5, -1, 0.5, 0));
    } else if (kind == 3) {
        drawEmblem(painter, centre, 7);
    } else {
        // Kind 0 is a blue ball with an "i"; any kind other than 0, 1 and 3 becomes a red ball
        // with a cross.
        const QColor base = kind == 0 ? QColor(0x3c, 0x8d, 0xe6) : QColor(0xe0, 0x3a, 0x2c);
        // The light spot sits up and to the left of the centre by about 3.2. With the ball's
        // radius of 6.8 that makes 10, so the darkest tone is reached just at the lower right
        // edge.
        QRadialGradient ball(centre - QPointF(2, 2.5), 10);
        ball.setColorAt(0, base.lighter(150));
        ball.setColorAt(1, base.darker(140));
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
        painter.setBrush(ball);
        painter.drawEllipse(centre, 6.8, 6.8);
        painter.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap));
        if (kind == 0) {
            lettering::drawStrokeText(painter, QStringLiteral("i"), centre, 8, 1.9, Qt::white, 0);
        } else {
            painter.drawLine(centre + QPointF(-2.8, -2.8), centre + QPointF(2.8, 2.8));
            painter.drawLine(centre + QPointF(2.8, -2.8), centre + QPointF(-2.8, 2.8));
        }
    }
    painter.restore();
}

// The strip is cut from the finished background, so it joins seamlessly when laid over the window
// at kPopupTitle. copy() leaves the shared background untouched.
QImage titlePicture(int kind, const QString& title)
{
    QImage strip = popupBackground().copy(layout::kPopupTitle);
    QPainter painter(&strip);
    const qreal capHeight = 10;
    const qreal signWidth = 15, gap = 6;
    // Measured with the cap height used for drawing below; a different one would put the title off
    // centre.
    const qreal textWidth = lettering::strokeText(title, capHeight, 1).width;
    // Sign, gap and text are centred as one group. With a strip of 240 and text of 119, left is
    // (240 - 140) / 2 = 50, the sign's centre 57.5 and the text's centre 130.5.
    const qreal left = (strip.width() - (signWidth + gap + textWidth)) / 2;
    const qreal middle = 13;
    drawKindSign(painter, QPointF(left + signWidth / 2, middle), kind);
    const QPointF textCentre(left + signWidth + gap + textWidth / 2, middle);
    // The shadow goes first, 1.2 lower and slightly thicker, so a dark edge remains visible under
    // the white letters.
    lettering::drawStrokeText(painter, title, textCentre + QPointF(0, 1.2), capHeight, 2.1,
                              QColor(0x03, 0x10, 0x2c, 200), 1);
    lettering::drawStrokeText(painter, title, textCentre, capHeight, 1.9, Qt::white, 1);
    return strip;
}

PanelLook pushButtonLook(Face face)
{
    switch (face) {
    case Face::Rollover:
        return {QColor(0xff, 0xff, 0xff), QColor(0xbd, 0xd8, 0xf4), colours::kHoverBorder,
                QColor(255, 255, 255, 255)};
    case Face::Click:
        // Darker at the top than at the bottom, the reverse of the other faces, which makes the
        // button look pressed in.
        return {QColor(0xa9, 0xbf, 0xd6), QColor(0xe2, 0xeb, 0xf4), QColor(0x3d, 0x5d, 0x82),
                QColor(0x7d, 0x97, 0xb3, 255)};
    case Face::Normal:
        break;
    }
    return {QColor(0xff, 0xff, 0xff), QColor(0xcd, 0xd9, 0xe5), QColor(0x7a, 0x8e, 0xa4),
            QColor(255, 255, 255, 255)};
}

// Plain push button; its corners show the light panel it usually sits on.
QImage pushButton(QSize size, Face face)
{
    // The canvas is filled with an opaque colour because the 24-bit file has no alpha to hide the
    // corners outside the rounded panel.
    QImage button = newCanvas(size, QColor(0xdf, 0xea, 0xf4));
    QPainter painter(&button);
    // The half-pixel inset places the outline on pixel centres: a width of 144 runs from 0.5 to
    // 143.5.
    drawPanel(painter, QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, pushButtonLook(face));
    return button;
}

}  // namespace

void writePopupPictures(PictureFolder& folder)
{
    folder.writeBmp(QStringLiteral("message.bmp"), popupBackground());
    folder.writeBmp(QStringLiteral("message_mask.bmp"),
                    roundedMask(layout::kPopup.size(), layout::kPopupCornerRadius));
    const char* titles[] = {"title_info.bmp", "title_warning.bmp", "title_error.bmp", "title_about.bmp"};
    const QString texts[] = {QStringLiteral("INFORMATION"), QStringLiteral("WARNING"),
                             QStringLiteral("ERROR"), QStringLiteral("FERRANT MANAGER")};
    // The index picks the file name, the text and the sign in drawKindSign, so both arrays must
    // keep the order of its kinds, and a new kind needs the loop's limit raised as well.
    for (int kind = 0; kind < 4; ++kind) {
        folder.writeBmp(QLatin1String(titles[kind]), titlePicture(kind, texts[kind]));
    }
    writeFaceTriple(folder, "button",
                    [](Face face) { return pushButton(layout::kPopupButton.size(), face); });
    writeFaceTriple(folder, "Lbutton", [](Face face) { return pushButton(QSize(144, 20), face); });
}

}  // namespace art
