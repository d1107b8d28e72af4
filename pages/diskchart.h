// DiskChart: one cell of the pages' charts. It fills itself with its
// background colour and draws one figure (rectangle, rounded rectangle,
// ellipse, up to three pie segments or a path) with an optional picture
// and a centred text. The chart painters of the pages set every property.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class DiskChart : public QWidget {
    Q_OBJECT
public:
    enum ShapeKind { Rectangle = 0, RoundedRectangle = 1, Ellipse = 2, PieSegments = 3, Path = 4 };
    enum TextMode { NoText = 0, PictureAndText = 1, TextOnly = 2 };
    static constexpr int kMaxPieSegments = 3;

    DiskChart(const QColor& background, QWidget* parent);
    ~DiskChart() override;

    void setShape(int kind, QRect rectangle, bool update);
    void setBrush(const QBrush& brush, bool update);
    void setPixmapText(const QPixmap& picture, const QString& text, bool update);
    void setText(const QString& text, bool update);
    void setPenStyle(int width, int style, bool update);
    void setPenColor(const QColor& color, bool update);
    void setPieSegments(const int* starts, const int* spans, const QBrush* brushes, int count, bool update);
    void setPath(const QPainterPath& path, bool update);
    void setClickable(bool clickable, int id);

    // What the cell holds, for the pages' tests.
    int shapeKind() const { return m_shapeKind; }
    QRect shapeRect() const { return m_shapeRect; }
    const QBrush& fillBrush() const { return m_fillBrush; }
    QString text() const { return m_text; }
    int textMode() const { return m_textMode; }
    int penWidth() const { return m_penWidth; }
    int penStyle() const { return m_penStyle; }
    QColor penColor() const { return m_penColor; }
    int pieSegmentCount() const { return m_pieCount; }
    int pieStart(int i) const { return m_pieStarts[i]; }
    int pieSpan(int i) const { return m_pieSpans[i]; }
    const QBrush& pieBrush(int i) const { return m_pieBrushes[i]; }
    bool isClickable() const { return m_clickable; }

Q_SIGNALS:
    void MouseDoubleClicked(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIf(bool update);
    void drawFigure(QPainter& painter) const;
    void drawText(QPainter& painter) const;

    QPainterPath m_path;
    int m_shapeKind = Rectangle;
    QBrush m_fillBrush{Qt::blue, Qt::Dense5Pattern};
    QRect m_shapeRect{QPoint(0, 0), QPoint(99, 39)};
    QPixmap m_picture;
    QString m_text;
    int m_penWidth = 3;
    int m_penStyle = Qt::SolidLine;
    QColor m_penColor{"darkslateblue"};
    int m_textMode = NoText;
    int m_pieStarts[kMaxPieSegments] = {};
    int m_pieSpans[kMaxPieSegments] = {};
    QBrush m_pieBrushes[kMaxPieSegments];
    int m_pieCount = 0;
    bool m_clickable = false;
    int m_id = -1;
};
