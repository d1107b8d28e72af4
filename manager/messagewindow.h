#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

#include "window_drag.h"

class QLabel;
class SkinButton;

// The kind of a message: it chooses the title picture. Any value other than
// Info, Warning and Error shows as About.
enum MessageKind { MessageInfo = 0, MessageWarning = 1, MessageError = 2, MessageAbout = 3 };

// The manager's own message box: a frameless, picture-shaped window with a
// title picture, a (usually rich) text and an OK button. Its owner places
// and shows it; it is never modal. Closing it never ends the manager.
class MessageWindow : public QWidget
{
    Q_OBJECT

public:
    MessageWindow(const QString& text, int kind, QWidget* parent, bool hideOnClose, bool centred);
    explicit MessageWindow(QWidget* parent);

    void setOpen(bool value) { open = value; }
    bool isOpen() const { return open; }
    int messageKind() const { return kind; }

    static constexpr int kPictureCount = 9;
    void loadMessageImages();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applySkin();
    void buildTitle();
    void buildText(bool centred);
    void buildOkButton();

    QString messageText;
    int kind = MessageInfo;
    QLabel* titleLabel = nullptr;
    QLabel* textLabel = nullptr;
    SkinButton* okButton = nullptr;
    std::array<QPixmap, kPictureCount> pictures;
    std::array<QString, kPictureCount> picturePaths;
    WindowDrag drag;
    bool hideOnClose = false;
    bool open = true;
};
