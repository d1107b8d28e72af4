/*
 * Builds a message box whose shape, background, title and button all come from pictures. The full
 * constructor stores its arguments, loads the pictures, cuts the window to the mask and then lays
 * out title, text and OK button. That order matters, because each later step takes its sizes from
 * pictures already loaded. OK merely calls close(), so it ends in closeEvent like other ways of
 * closing, where hideOnClose decides whether the window survives.
 */
#include "messagewindow.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QLabel>
#include <QPalette>

#include "skinbutton.h"
#include "skinfont.h"

namespace {

// These values index both picturePaths and pictures, so their order must match the list in
// loadMessageImages, and their count must equal kPictureCount.
enum Picture { Background, Mask, ButtonNormal, ButtonClick, ButtonRollover, TitleInfo, TitleWarning, TitleError, TitleAbout };

// A top-level window owned by its parent. As a dialog it stays above its
// owner also on X11, where the toolkit marks only dialogs and the like as
// transient for their owner; on Windows every owned window does so.
constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::FramelessWindowHint;

int titlePictureOf(int kind)
{
    switch (kind) {
    case MessageInfo:
        return TitleInfo;
    case MessageWarning:
        return TitleWarning;
    case MessageError:
        return TitleError;
    default:
        return TitleAbout;
    }
}

}  // namespace

// Makes only the bare window: no picture is loaded, and the label and button pointers stay null.
MessageWindow::MessageWindow(QWidget* parent) : QWidget(parent, kWindowFlags)
{
    // Closing a message never counts as closing the program's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
}

MessageWindow::MessageWindow(const QString& text, int kind, QWidget* parent, bool hideOnClose, bool centred)
    : MessageWindow(parent)
{
    messageText = text;
    this->kind = kind;
    this->hideOnClose = hideOnClose;
    // A window that is not kept for reuse deletes itself once its close is accepted. It must
    // therefore live on the heap, and the owner's pointer is invalid afterwards.
    if (!hideOnClose) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    loadMessageImages();
    for (int i = 0; i < kPictureCount; ++i) {
        pictures[i].load(picturePaths[i]);
    }
    applySkin();
    buildTitle();
    buildText(centred);
    buildOkButton();
}

void MessageWindow::loadMessageImages()
{
    picturePaths = {
        QStringLiteral(":/Images/message.bmp"),        QStringLiteral(":/Images/message_mask.bmp"),
        QStringLiteral(":/Images/button_normal.bmp"),  QStringLiteral(":/Images/button_click.bmp"),
        QStringLiteral(":/Images/button_rollover.bmp"), QStringLiteral(":/Images/title_info.bmp"),
        QStringLiteral(":/Images/title_warning.bmp"),  QStringLiteral(":/Images/title_error.bmp"),
        QStringLiteral(":/Images/title_about.bmp"),
    };
}

void MessageWindow::applySkin()
{
    // Dark pixels of the mask become set bits, and only those parts of the window are visible and
    // take the mouse.
    setMask(QBitmap::fromPixmap(pictures[Mask]));
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::All, backgroundRole(), QBrush(pictures[Background]));
    setPalette(palette);
    setAutoFillBackground(true);
    // The background is a texture brush, which would repeat in a larger window, so the window gets
    // exactly the size of one picture.
    resize(pictures[Background].size());
}

void MessageWindow::buildTitle()
{
    titleLabel = new QLabel(this);
    titleLabel->setPixmap(pictures[titlePictureOf(kind)]);
    // The size of the Info title serves for all kinds; a larger title picture would be cut off.
    titleLabel->setGeometry(QRect(QPoint(130, 0), pictures[TitleInfo].size()));
    titleLabel->show();
}

void MessageWindow::buildText(bool centred)
{
    const QSize size = pictures[Background].size();
    textLabel = new QLabel(messageText, this);
    textLabel->setFont(skinFont(9, QFont::Bold));
    textLabel->setWordWrap(true);
    textLabel->setAlignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    // Leaves 65 pixels at each side, 85 above and 75 below. A 400 by 300 background gives a text
    // area of 270 by 140 that ends at y = 225, 12 pixels above the button at y = 237.
    textLabel->setGeometry(65, 85, size.width() - 130, size.height() - 160);
    textLabel->show();
}

void MessageWindow::buildOkButton()
{
    const QSize size = pictures[Background].size();
    const QSize button = pictures[ButtonNormal].size();
    okButton = new SkinButton(&pictures[ButtonNormal], &pictures[ButtonClick], &pictures[ButtonRollover], tr("OK"),
                              this);
    okButton->setToolTip(tr("OK button"));
    okButton->setGeometry(size.width() / 2 - button.width() / 2, size.height() - 63, button.width(), button.height());
    connect(okButton, &QAbstractButton::clicked, this, &QWidget::close);
    okButton->show();
}

void MessageWindow::mousePressEvent(QMouseEvent* event)
{
    drag.press(event);
}

void MessageWindow::mouseMoveEvent(QMouseEvent* event)
{
    drag.move(this, event);
}

void MessageWindow::mouseReleaseEvent(QMouseEvent*)
{
    drag.release();
}

void MessageWindow::closeEvent(QCloseEvent* event)
{
    // Cleared whether the window is hidden or deleted. Showing a hidden one again does not set it
    // back; that takes setOpen(true).
    open = false;
    if (hideOnClose) {
        hide();
        // Refusing the event stops the toolkit's own close handling, so the hidden window stays
        // usable.
        event->ignore();
        return;
    }
    event->accept();
}
