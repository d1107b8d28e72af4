#pragma once

#include <QPushButton>

class QPixmap;

// A flat push button whose face is one of three pictures and whose outline
// is cut by a mask picture (black inside, white outside). It latches: a
// press keeps the click picture until the owner releases it with
// setPressed(false). The pictures belong to the owner and must outlive
// the button.
class ShapedButton : public QPushButton
{
    Q_OBJECT

public:
    ShapedButton(QPixmap* normal, QPixmap* click, QPixmap* rollover, QPixmap* mask, int id,
                 QWidget* parent);
    explicit ShapedButton(QWidget* parent);

    void setPressed(bool pressed);
    void setPixmaps(QPixmap* normal, QPixmap* click, QPixmap* rollover);

    int id() const { return buttonId; }
    bool isLatched() const { return latched; }

Q_SIGNALS:
    void buttonPressed(int id);

protected Q_SLOTS:
    void slotPressed();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initialiseBehaviour();
    void showFace(const QPixmap* face);

    QPixmap* normalPixmap = nullptr;
    QPixmap* clickPixmap = nullptr;
    QPixmap* rolloverPixmap = nullptr;
    QPixmap* maskPixmap = nullptr;
    int buttonId = -1;
    bool latched = false;
};
