/*
 * Puts questions to the user through functions that first look for an installed handler and open
 * the real Qt dialog only without one. The message boxes all end in show; the file question and
 * the modal runs have a handler of their own. The handlers are shared by the whole program and
 * stay until replaced.
 */
#include "pagedialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace PageDialogs {
namespace {
BoxHandler g_boxHandler;
FileNameHandler g_fileNameHandler;
DialogHandler g_dialogHandler;
}  // namespace

void setBoxHandler(BoxHandler handler) { g_boxHandler = std::move(handler); }
void setFileNameHandler(FileNameHandler handler) { g_fileNameHandler = std::move(handler); }
void setDialogHandler(DialogHandler handler) { g_dialogHandler = std::move(handler); }

QMessageBox::StandardButton show(QWidget* parent, const Box& box)
{
    // The handler's answer is returned as if the user had clicked that button; the parent is not
    // passed on.
    if (g_boxHandler)
        return g_boxHandler(box);
    QMessageBox message(box.icon, box.title, box.text, box.buttons, parent);
    message.setDefaultButton(box.defaultButton);
    return static_cast<QMessageBox::StandardButton>(message.exec());
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, {QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok});
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, {QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok});
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, {QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok});
}

bool confirm(QWidget* parent, const QString& title, const QString& text)
{
    const Box box{QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    // An answer other than Yes counts as a refusal.
    return show(parent, box) == QMessageBox::Yes;
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (g_fileNameHandler)
        return g_fileNameHandler(caption, dir, filter);
    // Empty when the user cancels, so callers must test for that.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void runModal(QDialog& dialog)
{
    // The handler stands in for exec(), so the dialog opens only if the handler opens it.
    if (g_dialogHandler)
        g_dialogHandler(dialog);
    else
        dialog.exec();
}

}  // namespace PageDialogs
