#include "setupdialog.h"

SetupDialog::SetupDialog(int mode, int count, bool, QWidget* parent) : QDialog(parent), m_mode(mode), m_count(count) {}
SetupDialog::~SetupDialog() = default;
void SetupDialog::slotOK() {}
void SetupDialog::mousePressEvent(QMouseEvent*) {}
void SetupDialog::mouseReleaseEvent(QMouseEvent*) {}
void SetupDialog::mouseMoveEvent(QMouseEvent*) {}
void passwordBytes(const QString&, char out[8]) { std::fill(out, out + 8, 0); }
