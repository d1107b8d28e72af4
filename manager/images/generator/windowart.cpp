// The main window's pictures: background, shape, page background, title
// and company strips, title buttons, page tabs and the splitter bar.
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

const QString kProductTitle = QStringLiteral("FERRANT MANAGER");
const QString kCompanyName = QStringLiteral("ORBANIC");

// The dark blue oval behind the title strip, centred on the strip.
QRectF titleOval()
{
    // QRect::center() names a whole pixel, so the half added here reaches the middle of that
    // pixel: a strip 9 pixels wide starting at 0 gives 4 + 0.5 = 4.5.
    const qreal centreX = layout::kTitleStrip.center().x() + 0.5;
    // The oval reaches 235 to either side of the centre and runs from y = -50 to 56, so the
    // window's top edge cuts it and only its lower part shows.
    return QRectF(centreX - 235, -50, 470, 106);
}

// The recessed plate that holds the three title buttons.
QRectF buttonBay()
{
    // The plate leaves 7 pixels beside the outer buttons. QRect::right() is the last pixel inside,
    // hence 8 on that side and 7 on the other. This needs Minimize to stay leftmost and About
    // rightmost. It runs from y = -14 to 40, so its upper rounded corners fall outside the picture
    // and it seems to hang from the top edge.
    return QRectF(layout::kMinimizeButton.left() - 7, -14,
                  layout::kAboutButton.right() + 8 - layout::kMinimizeButton.left() + 7, 54);
}

// The sunken area that holds the tab column and the page stack.
QRectF contentWell()
{
    const QRect& page = layout::kPageStack;
    // The left edge is fixed at 22 to leave room for the tab column; the other three sides follow
    // the page stack at a distance of 6. With page.right() at 700 the stack ends at 701 and the
    // well at 707.
    return QRectF(22, page.top() - 6, page.right() + 7 - 22, page.height() + 12);
}

// Leaves its own pen and brush on the painter, and relies on the caller for antialiasing.
void drawButtonBay(QPainter& painter, const QRectF& bay)
{
    painter.setPen(Qt::NoPen);
    // Engraved: dark above, light below, then the slightly darker plate.
    painter.setBrush(verticalGradient(bay.top(), bay.bottom(), QColor(0x5b, 0x64, 0x6f),
                                      QColor(0xf6, 0xf8, 0xfa)));
    // This plate is 1.5 larger on each side, and the next one covers all but that rim, so the
    // order of the two must stay.
    painter.drawRoundedRect(bay.adjusted(-1.5, -1.5, 1.5, 1.5), 13, 13);
    painter.setBrush(verticalGradient(bay.top(), bay.bottom(), QColor(0x8e, 0x98, 0xa4),
                                      QColor(0xb9, 0xc1, 0xca)));
    painter.drawRoundedRect(bay, 12, 12);
}

// Fills the well in two parts that meet at the page stack's left edge: the tab column before it,
// the ground of the pages after it. The path that drawSunkenEdge() returns both clips the fills to
// the well's shape and places the inner shadow.
void drawContentWell(QPainter& painter, QSize canvas, const QRectF& well)
{
    const qreal columnRight = layout::kPageStack.left();
    const QPainterPath inside = drawSunkenEdge(painter, well);
    painter.save();
    painter.setClipPath(inside);
    painter.fillRect(QRectF(well.left(), well.top(), columnRight - well.left(), well.height()),
                     verticalGradient(well.top(), well.bottom(), colours::kPaleColumnTop,
                                      colours::kPaleColumnBottom));
    // Once the pages lie on top, what remains of this part is the margin of 6 above, below and to
    // the right of them.
    painter.fillRect(QRectF(columnRight, well.top(), well.right() - columnRight, well.height()),
                     verticalGradient(well.top(), well.bottom(), colours::kPanelTop,
                                      colours::kPanelBottom));
    // The column's edge towards the pages.
    painter.fillRect(QRectF(columnRight - 2, well.top(), 1, well.height()), QColor(0xa9, 0xbb, 0xcd));
    // Both edge lines end at columnRight, where the page stack begins, so the pages do not cover
    // them.
    painter.fillRect(QRectF(columnRight - 1, well.top(), 1, well.height()), QColor(255, 255, 255, 200));
    painter.restore();
    // The shadow comes after the fills, which would otherwise paint over it, and after restore(),
    // so that the clip no longer applies.
    drawInnerShadow(painter, canvas, inside);
}

// Draws 14 slots, 4 wide and 11 apart, which leaves 7 of metal between them; the last begins at
// 588 + 13 * 11 = 731. The positions are fixed and do not follow the layout constants.
void drawVentSlots(QPainter& painter)
{
    for (int slot = 0; slot < 14; ++slot) {
        const QRectF opening(588 + slot * 11, 474, 4, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 170));
        // The light copy lies half a pixel right and one down; the dark opening then hides all but
        // its lower right edge.
        painter.drawRoundedRect(opening.translated(0.5, 1), 2, 2);
        painter.setBrush(verticalGradient(opening.top(), opening.bottom(), QColor(0x3a, 0x42, 0x4b),
                                          QColor(0x6c, 0x75, 0x80)));
        painter.drawRoundedRect(opening, 2, 2);
    }
}

// Paints the whole window once, from the metal upwards. The strips, title buttons and tabs are
// later cut out of this picture, so whatever is drawn here also shows behind them.
QImage buildMainWindowBackground()
{
    const QSize size = layout::kMainWindow.size();
    QImage background = brushedMetal(size, 0x5eed0001u).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&background);
    painter.setRenderHint(QPainter::Antialiasing);

    drawContentWell(painter, size, contentWell());
    drawTitleOval(painter, size, titleOval(), 3);
    drawButtonBay(painter, buttonBay());
    drawEmblem(painter, QPointF(50, 28), 19);
    drawVentSlots(painter);
    drawCornerScrews(painter, {{14.5, 14.5}, {size.width() - 14.5, 40.5}, {14.5, size.height() - 14.5},
                               {size.width() - 14.5, size.height() - 14.5}}, 5);
    // The frame comes last so that it lies over the parts that run past the window's edge, such as
    // the oval and the button bay.
    drawWindowFrame(painter, size, layout::kMainCornerRadius);
    return background;
}

// Writes the title on a piece cut from the finished background, so the strip joins its
// surroundings without a seam when shown at kTitleStrip.
QImage titleStrip(const QImage& background)
{
    QImage strip = background.copy(layout::kTitleStrip);
    QPainter painter(&strip);
    const QPointF centre(strip.width() / 2.0, 23);
    // The dark copy goes first, 1.6 lower and with a slightly wider stroke (3.2 against 3.0), so
    // that it shows as a shadow around the white letters.
    lettering::drawStrokeText(painter, kProductTitle, centre + QPointF(0, 1.6), 17, 3.2,
                              QColor(0x03, 0x10, 0x2c, 200), 2);
    lettering::drawStrokeText(painter, kProductTitle, centre, 17, 3.0, Qt::white, 2);
    return strip;
}

QImage companyStrip(const QImage& background)
{
    QImage strip = background.copy(layout::kCompanyStrip);
    QPainter painter(&strip);
    // Engraved grey capitals: a light edge below the letters.
    const QPointF centre(106, 16);
    // The centre above is a fixed point, not taken from the strip's size, so a change to
    // kCompanyStrip needs a new centre too.
    lettering::drawStrokeText(painter, kCompanyName, centre + QPointF(0.6, 1.2), 15, 2.6,
                              QColor(255, 255, 255, 210), 3);
    lettering::drawStrokeText(painter, kCompanyName, centre, 15, 2.6, QColor(0x6a, 0x72, 0x7c), 3);
    return strip;
}

// Round title button on the button bay; `hot` colours the rollover face.
struct TitleButtonLook
{
    // The first three are the stops of the ball's radial gradient, from the highlight to the rim;
    // the last colours the sign on it.
    QColor light, middle, dark, glyph;
};

// Derives the rollover and pressed colours from `hot`; the normal face ignores it. darker(160)
// divides the brightness by 1.6, so the close button's 217 becomes about 136, while lighter()
// takes away saturation once full brightness is reached.
TitleButtonLook titleButtonLook(Face face, const QColor& hot)
{
    switch (face) {
    case Face::Rollover:
        return {hot.lighter(175), hot, hot.darker(160), Qt::white};
    case Face::Click:
        return {hot.darker(115), hot.darker(135), hot.darker(220), QColor(0xf0, 0xf0, 0xf0)};
    case Face::Normal:
        // Leaves the switch for the grey look below, which also gives the function a result on
        // every path.
        break;
    }
    return {QColor(0xfd, 0xfe, 0xfe), QColor(0xbe, 0xc6, 0xcf), QColor(0x76, 0x80, 0x8c),
            QColor(0x36, 0x40, 0x4b)};
}

enum class TitleGlyph { Minimize, Close, About };

// Draws one face of a round button over the background cut at `place`: shadow, ball, gloss, then
// the sign. The horizontal centre follows the width of `place`, but the vertical one is fixed at
// 17.5, so the disc spans y = 6 to 29 when not pressed.
QImage titleButton(const QImage& background, const QRect& place, TitleGlyph glyph, Face face,
                   const QColor& hot)
{
    QImage button = background.copy(place);
    QPainter painter(&button);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = face == Face::Click;
    const QPointF centre(button.width() / 2.0, 17.5 + (pressed ? 0.5 : 0));
    const qreal radius = 11.5;

    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    // A pressed button has a nearer and fainter shadow, 1 below the disc instead of 2.2, so that
    // it seems to sit closer to the metal.
    painter.drawImage(0, 0, softShadow(disc.translated(0, pressed ? 1 : 2.2), button.size(), 4,
                                       QColor(0, 0, 0, pressed ? 90 : 130)));
    const TitleButtonLook look = titleButtonLook(face, hot);
    // Pressing moves the highlight from above the centre to below it, which makes the ball look
    // hollow.
    QRadialGradient ball(centre + QPointF(-3.5, pressed ? 2 : -4.5), radius * 1.5);
    ball.setColorAt(0, look.light);
    ball.setColorAt(0.55, look.middle);
    ball.setColorAt(1, look.dark);
    painter.setPen(QPen(QColor(0x3c, 0x45, 0x50), 1));
    painter.setBrush(ball);
    painter.drawEllipse(centre, radius, radius);
    if (!pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(verticalGradient(centre.y() - radius, centre.y(), QColor(255, 255, 255, 150),
                                          QColor(255, 255, 255, 0)));
        // With the centre at 17.5 the gloss spans y = 7.5 to 16.5 and so stays inside the disc;
        // its gradient has almost faded out at the lower end.
        painter.drawEllipse(QRectF(centre.x() - 7, centre.y() - radius + 1.5, 14, 9));
    }

    painter.setPen(QPen(look.glyph, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case TitleGlyph::Minimize:
        painter.drawLine(centre + QPointF(-4.5, 3.5), centre + QPointF(4.5, 3.5));
        break;
    case TitleGlyph::Close:
        painter.drawLine(centre + QPointF(-4, -4), centre + QPointF(4, 4));
        painter.drawLine(centre + QPointF(4, -4), centre + QPointF(-4, 4));
        break;
    case TitleGlyph::About:
        // The question mark is lettering, so it gets its colour and stroke width as arguments,
        // close to the pen that the other two signs use.
        lettering::drawStrokeText(painter, QStringLiteral("?"), centre + QPointF(0.3, 0.3), 11,
                                  2.3, look.glyph, 0);
        break;
    }
    return button;
}

void writeTitleButtons(PictureFolder& folder, const QImage& background)
{
    struct Button
    {
        const char* name;
        QRect place;
        TitleGlyph glyph;
        QColor hot;
    };
    const Button buttons[] = {
        {"mini", layout::kMinimizeButton, TitleGlyph::Minimize, QColor(0x3f, 0x86, 0xd4)},
        {"close", layout::kCloseButton, TitleGlyph::Close, QColor(0xd9, 0x3a, 0x2b)},
        {"about", layout::kAboutButton, TitleGlyph::About, QColor(0xd3, 0x2a, 0x2a)},
    };
    for (const Button& button : buttons) {
        // The lambda holds references to locals of this loop, so it must not be kept after
        // writeFaceTriple() returns.
        writeFaceTriple(folder, button.name, [&](Face face) {
            return titleButton(background, button.place, button.glyph, face, button.hot);
        });
    }
}

void drawInformationSubject(QPainter& painter)
{
    drawDrive(painter, QRectF(23, 5, 46, 19), QColor(0x4c, 0xd2, 0x4a));
    // Drawn second, this drive lies in front and overlaps the first by 3 in height, from y = 21 to
    // 24.
    drawDrive(painter, QRectF(32, 21, 46, 19), QColor(0x4c, 0xd2, 0x4a));
}

void drawConfigurationSubject(QPainter& painter)
{
    drawDrive(painter, QRectF(39, 16, 40, 20), QColor(0x4c, 0xd2, 0x4a));
    // The gear must follow the drive, since it covers the drive's left end.
    drawGear(painter, QPointF(37, 22), 15, 10, QColor(0x6f, 0x85, 0x9e));
}

void drawEventLogSubject(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(25, 5, 40, 35);
    // addRect() returns nothing, so the lambda builds the path and hands it over in one
    // expression. A subject receives only the painter and not the tab's size, hence the fixed
    // canvas; the shifted sheet ends at 66.5 by 42 and fits in it.
    painter.drawImage(0, 0, softShadow([&] { QPainterPath p; p.addRect(sheet.translated(1.5, 2)); return p; }(),
                                       QSize(101, 66), 3, QColor(0, 0, 0, 70)));
    painter.setPen(QPen(QColor(0x4d, 0x5d, 0x70), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(sheet);
    painter.fillRect(QRectF(sheet.left() + 0.5, sheet.top() + 0.5, sheet.width() - 1, 7),
                     verticalGradient(sheet.top(), sheet.top() + 7, colours::kNavyLight, colours::kNavy));
    painter.setPen(QPen(QColor(0x9c, 0xb3, 0xcb), 1));
    for (int row = 1; row < 6; ++row) {
        // The rules lie 4.6 apart, from y = 17.1 to 35.5, and the entries below use the same step
        // so that each stays between its rules.
        const qreal y = sheet.top() + 7.5 + row * 4.6;
        painter.drawLine(QPointF(sheet.left() + 1, y), QPointF(sheet.right() - 1, y));
    }
    painter.drawLine(QPointF(sheet.left() + 12.5, sheet.top() + 7), QPointF(sheet.left() + 12.5, sheet.bottom() - 1));
    for (int row = 0; row < 5; ++row) {
        const qreal y = sheet.top() + 10 + row * 4.6;
        // The remainder varies the length of the entries without a table: 10, 17, 15, 13 and 11,
        // all within the 25 that are left beside the column line.
        painter.fillRect(QRectF(sheet.left() + 15, y, 10 + (row * 7) % 9, 1.6), QColor(0x6a, 0x7d, 0x92));
        // Five rows share three colours in turn, with indices 0, 1, 2, 0, 1, so kDataColours needs
        // at least three entries.
        painter.fillRect(QRectF(sheet.left() + 3, y, 7, 1.6), colours::kDataColours[row % 3]);
    }

    // The clock in front of the sheet's lower right corner.
    const QPointF centre(67, 33);
    const qreal radius = 11.5;
    QRadialGradient face(centre - QPointF(3, 3), radius * 1.5);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(0xd5, 0xe0, 0xeb));
    painter.setPen(QPen(colours::kNavy, 2.2));
    painter.setBrush(face);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(QColor(0x5a, 0x6b, 0x80), 1, Qt::SolidLine, Qt::RoundCap));
    for (int hour = 0; hour < 12; hour += 3) {
        // fromPolar() gives a line from the origin; only the end points of the two lines are used,
        // so each mark runs from 7.5 to 10 from the centre. The angles are 0, 90, 180 and 270
        // degrees.
        const QLineF tick = QLineF::fromPolar(radius - 1.5, hour * 30.0).translated(centre);
        QLineF inner = QLineF::fromPolar(radius - 4, hour * 30.0).translated(centre);
        painter.drawLine(inner.p2(), tick.p2());
    }
    painter.setPen(QPen(QColor(0x1c, 0x26, 0x33), 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre + QPointF(0, -7.5));
    painter.drawLine(centre, centre + QPointF(5, 2.5));
    painter.setPen(QPen(QColor(0xd3, 0x2a, 0x2a), 1.6, Qt::SolidLine, Qt::RoundCap));
    // The round cap turns this single point into a dot as wide as the pen, which covers the joint
    // of the hands.
    painter.drawPoint(centre);
    painter.restore();
}

// Draws the card over the background cut at `place`, then the subject and the caption on the card.
// The metal stays visible outside the rounded corners, and the subject's coordinates count from
// the tab's own top left corner.
QImage tabPicture(const QImage& background, const QRect& place, void (*subject)(QPainter&),
                  const QString& caption, Face face)
{
    QImage tab = background.copy(place);
    QPainter painter(&tab);
    drawPanel(painter, QRectF(0.5, 0.5, tab.width() - 1, tab.height() - 1),
              layout::kTabCornerRadius, cardLook(face));
    subject(painter);
    drawCardCaption(painter, caption, tab.width() / 2 + 1, 51, face);
    return tab;
}

void writeTabs(PictureFolder& folder, const QImage& background)
{
    struct Tab
    {
        const char* name;
        QRect place;
        void (*subject)(QPainter&);
        const char* caption;
    };
    const Tab tabs[] = {
        {"RaidST", layout::kTabs[0], drawInformationSubject, "INFORMATION"},
        {"Config", layout::kTabs[1], drawConfigurationSubject, "CONFIGURATION"},
        {"Event", layout::kTabs[2], drawEventLogSubject, "EVENT LOG"},
    };
    for (const Tab& tab : tabs) {
        writeFaceTriple(folder, tab.name, [&](Face face) {
            return tabPicture(background, tab.place, tab.subject, QLatin1String(tab.caption), face);
        });
    }
    // One mask is written for the three tabs, taken from the first, so the tabs must keep equal
    // sizes. Its radius is the one tabPicture() gives the card.
    folder.writeBmp(QStringLiteral("TabButton_mask.bmp"),
                    roundedMask(layout::kTabs[0].size(), layout::kTabCornerRadius));
}

// Paints the page from the outside in: frame, panel, heading band. The coordinates count from the
// page's own corner and not from the window's.
QImage buildPageBackground()
{
    const QSize size = layout::kPageStack.size();
    QImage page = newCanvas(size, QColor(0xf4, 0xf7, 0xfa));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    // The light frame, then the light-blue panel set into it.
    painter.fillRect(QRect(QPoint(0, 0), size), verticalGradient(0, size.height(),
                     QColor(0xfb, 0xfc, 0xfd), QColor(0xe6, 0xec, 0xf2)));
    painter.setPen(QPen(QColor(0xa3, 0xb5, 0xc8), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 reaches half a pixel to either side of its line, so at 0.5 it fills exactly
    // the first pixel; on whole coordinates antialiasing would spread it over two.
    painter.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    const QRectF panel(5.5, 5.5, size.width() - 11, size.height() - 11);
    painter.setPen(QPen(QColor(0xaf, 0xc4, 0xd9), 1));
    painter.setBrush(verticalGradient(panel.top(), panel.bottom(), QColor(0xe7, 0xf1, 0xfa),
                                      QColor(0xcf, 0xe1, 0xf0)));
    painter.drawRoundedRect(panel, 4, 4);
    // The heading band above the page's contents.
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(panel.top(), 33, QColor(255, 255, 255, 170), QColor(255, 255, 255, 40)));
    painter.drawRoundedRect(QRectF(6, 6, size.width() - 12, 27), 3.5, 3.5);
    // The dark line covers the last row of the band, which ends at 33, and the light line follows
    // directly below, so the two read as a groove.
    painter.fillRect(QRectF(6, 32, size.width() - 12, 1), QColor(0xa9, 0xc1, 0xd8));
    painter.fillRect(QRectF(6, 33, size.width() - 12, 1), QColor(255, 255, 255, 190));
    return page;
}

// kSplitter is applied to the page's picture, so it must be given in page coordinates, unlike the
// places that are cut from the window.
QImage splitterBar()
{
    QImage bar = pageBackground().copy(layout::kSplitter);
    QPainter painter(&bar);
    painter.setRenderHint(QPainter::Antialiasing);
    // The groove spans x = 2 to 7, and its middle, 4.5, is where the dots are centred; move both
    // together.
    const QRectF groove(2, 1, 5, bar.height() - 2);
    QLinearGradient across(groove.left(), 0, groove.right(), 0);
    across.setColorAt(0, QColor(0xfd, 0xfe, 0xff));
    across.setColorAt(0.5, QColor(0xc3, 0xd4, 0xe5));
    across.setColorAt(1, QColor(0x8d, 0xa5, 0xbe));
    painter.setPen(QPen(QColor(0x86, 0x9d, 0xb6), 1));
    painter.setBrush(across);
    painter.drawRoundedRect(groove, 2.5, 2.5);
    for (int dot = 0; dot < 5; ++dot) {
        // The offsets are -12, -6, 0, 6 and 12, so the third dot sits at half the bar's height.
        const QPointF centre(4.5, bar.height() / 2.0 - 12 + dot * 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre + QPointF(0.5, 0.5), 1.2, 1.2);
        painter.setBrush(QColor(0x4f, 0x67, 0x82));
        painter.drawEllipse(centre, 1.1, 1.1);
    }
    return bar;
}

}  // namespace

QImage mainWindowBackground()
{
    // Built on the first call and kept until the program ends. Callers get a QImage that shares
    // the pixels until one of them paints on its own copy.
    static const QImage background = buildMainWindowBackground();
    return background;
}

QImage pageBackground()
{
    // Kept in the same way, since splitterBar() asks for the page again after
    // writeMainWindowPictures() has written it.
    static const QImage page = buildPageBackground();
    return page;
}

void writeMainWindowPictures(PictureFolder& folder)
{
    const QImage background = mainWindowBackground();
    folder.writeBmp(QStringLiteral("RaidGUI.bmp"), background);
    // The mask must use the same size and corner radius as the frame in
    // buildMainWindowBackground(), or the window's cut would not follow the painted edge.
    folder.writeBmp(QStringLiteral("RaidGUI_mask.bmp"),
                    roundedMask(layout::kMainWindow.size(), layout::kMainCornerRadius));
    folder.writeBmp(QStringLiteral("subpage_bg.bmp"), pageBackground());
    folder.writeBmp(QStringLiteral("RaidAPTitle.bmp"), titleStrip(background));
    folder.writeBmp(QStringLiteral("Company.bmp"), companyStrip(background));
    writeTitleButtons(folder, background);
    writeTabs(folder, background);
    folder.writeBmp(QStringLiteral("splitter.bmp"), splitterBar());
}

}  // namespace art
