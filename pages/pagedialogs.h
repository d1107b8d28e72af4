// The message boxes, the save-file question and the modal runs of the pages,
// in one place, so that a test can answer them instead of a user.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace PageDialogs {

struct Box {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

using BoxHandler = std::function<QMessageBox::StandardButton(const Box&)>;
using FileNameHandler = std::function<QString(const QString& caption, const QString& dir, const QString& filter)>;
using DialogHandler = std::function<void(QDialog&)>;

// Replaces the real boxes and dialogs; an empty handler restores them.
void setBoxHandler(BoxHandler handler);
void setFileNameHandler(FileNameHandler handler);
void setDialogHandler(DialogHandler handler);

QMessageBox::StandardButton show(QWidget* parent, const Box& box);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
void information(QWidget* parent, const QString& title, const QString& text);
// An information box with Yes and No, No the default; true on Yes.
bool confirm(QWidget* parent, const QString& title, const QString& text);
QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
void runModal(QDialog& dialog);

}  // namespace PageDialogs
