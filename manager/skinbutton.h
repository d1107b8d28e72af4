#pragma once

#include <QAbstractButton>
#include <QString>

class QPixmap;
class QPainter;

// A clickable area that paints one of three pictures at its top-left
// corner and an optional caption centred over it. It has no size of its
// own: the owner places it at the size of its pictures. The pictures
// belong to the owner and must outlive the button.
class SkinButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SkinButton(QWidget* parent);
    SkinButton(QPixmap* normal, QPixmap* click, QPixmap* rollover, const QString& caption,
               QWidget* parent);

    void setPixmaps(QPixmap* normal, QPixmap* click, QPixmap* rollover);
    void setButtonText(const QString& text);
    void drawButton(QPainter* painter);

protected Q_SLOTS:
    void slotPressed();
    void slotReleased();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showFace(QPixmap* face);

    QPixmap* normalPixmap = nullptr;
    QPixmap* clickPixmap = nullptr;
    QPixmap* rolloverPixmap = nullptr;
    QPixmap* currentPixmap = nullptr;
    QString caption;
};
