/*
 * Keeps the look of one cell in plain members and turns it into pixels only in paintEvent. The
 * setters store their values and, through refreshIf, request a repaint when the caller wants one,
 * so several properties can be set with a single repaint at the end. paintEvent prepares pen and
 * brush, then draws the figure and the text over it. A mouse press is reported by a signal while
 * the cell is clickable.
 */
#include "diskchart.h"

#include <QPainter>
#include <QPalette>
#include <QApplication>

DiskChart::DiskChart(const QColor& background, QWidget* parent)
    : QWidget(parent)
{
    QPalette palette = QApplication::palette();
    palette.setBrush(backgroundRole(), QBrush(background));
    setPalette(palette);
    // QWidget does not paint its palette background by default, and paintEvent draws only figure
    // and text, so without this the cell would have no fill of its own.
    setAutoFillBackground(true);
}

DiskChart::~DiskChart() = default;

void DiskChart::refreshIf(bool update)
{
    // The parameter hides the member function of the same name, hence the qualified call. It only
    // schedules a paint event; repeated requests are merged.
    if (update)
        QWidget::update();
}

void DiskChart::setShape(int kind, QRect rectangle, bool update)
{
    m_shapeKind = kind;
    m_shapeRect = rectangle;
    refreshIf(update);
}

void DiskChart::setBrush(const QBrush& brush, bool update)
{
    m_fillBrush = brush;
    refreshIf(update);
}

void DiskChart::setPixmapText(const QPixmap& picture, const QString& text, bool update)
{
    m_picture = picture;
    m_text = text;
    m_textMode = PictureAndText;
    refreshIf(update);
}

void DiskChart::setText(const QString& text, bool update)
{
    m_text = text;
    m_textMode = TextOnly;
    refreshIf(update);
}

void DiskChart::setPenStyle(int width, int style, bool update)
{
    m_penWidth = width;
    m_penStyle = style;
    refreshIf(update);
}

void DiskChart::setPenColor(const QColor& color, bool update)
{
    m_penColor = color;
    refreshIf(update);
}

void DiskChart::setPieSegments(const int* starts, const int* spans, const QBrush* brushes, int count, bool update)
{
    // Entries past the third are ignored: a count of 5 keeps 3. The arrays are copied, so the
    // caller's may be temporary.
    m_pieCount = qMin(count, kMaxPieSegments);
    for (int i = 0; i < m_pieCount; ++i) {
        m_pieStarts[i] = starts[i];
        m_pieSpans[i] = spans[i];
        m_pieBrushes[i] = brushes[i];
    }
    refreshIf(update);
}

void DiskChart::setPath(const QPainterPath& path, bool update)
{
    m_path = path;
    refreshIf(update);
}

void DiskChart::setClickable(bool clickable, int id)
{
    m_clickable = clickable;
    m_id = id;
    // Only the hand cursor is taken back, so a different cursor stays in place.
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else if (cursor().shape() == Qt::PointingHandCursor)
        unsetCursor();
}

void DiskChart::mousePressEvent(QMouseEvent*)
{
    // The press is consumed here either way: it never reaches the page.
    if (m_clickable)
        Q_EMIT MouseDoubleClicked(m_id);
}

void DiskChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(m_penColor, Qt::SolidPattern), m_penWidth, static_cast<Qt::PenStyle>(m_penStyle),
                        Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(m_fillBrush);
    drawFigure(painter);
    drawText(painter);
}

void DiskChart::drawFigure(QPainter& painter) const
{
    const QRectF area(m_shapeRect.left(), m_shapeRect.top(), m_shapeRect.width(), m_shapeRect.height());
    switch (m_shapeKind) {
    case Rectangle:
        painter.drawRect(m_shapeRect);
        break;
    case RoundedRectangle:
        // Roundness 25 of each half side, as a relative radius.
        painter.drawRoundedRect(area, 25, 25, Qt::RelativeSize);
        break;
    case Ellipse:
        painter.drawEllipse(m_shapeRect);
        break;
    case PieSegments:
        for (int i = 0; i < m_pieCount; ++i) {
            painter.setBrush(m_pieBrushes[i]);
            // Qt takes pie angles in sixteenths of a degree, counter-clockwise from three o'clock:
            // a span of 90 becomes 1440.
            painter.drawPie(area, m_pieStarts[i] * 16, m_pieSpans[i] * 16);
        }
        break;
    case Path:
        painter.drawPath(m_path);
        break;
    default:
        break;
    }
}

void DiskChart::drawText(QPainter& painter) const
{
    if (m_text.isEmpty())
        return;
    if (m_textMode == PictureAndText) {
        painter.drawPixmap(3, 3, m_picture);
        // Leaves room for the picture: a shape rectangle running from x 0 to 99 puts the text
        // between 33 and 96.
        const QRect beside(QPoint(m_shapeRect.left() + 33, m_shapeRect.top()),
                           QPoint(m_shapeRect.right() - 3, m_shapeRect.bottom()));
        painter.drawText(beside, Qt::AlignCenter, m_text);
    } else if (m_textMode == TextOnly) {
        painter.drawText(m_shapeRect, Qt::AlignCenter, m_text);
    }
}
