// SetupDialog: the frameless password dialog. Mode 1 asks for the existing
// passwords of one or two RAID sets, any other mode for an old, a new and a
// confirmed password. It compares nothing with the stored passwords: OK hands
// what was typed to the configuration page through the model's pending
// password.
#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QLineEdit;
class SkinButton;

class SetupDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { ExistingPasswords = 1, PasswordChange = 2 };
    static constexpr int kFieldCount = 3;

    SetupDialog(int mode, int count, bool noCurrentPassword, QWidget* parent);
    ~SetupDialog() override;

    QLabel* promptLabel() const { return m_promptLabel; }
    QLabel* fieldLabel(int i) const { return m_fieldLabels[i]; }
    QLineEdit* fieldEdit(int i) const { return m_fieldEdits[i]; }
    SkinButton* okButton() const { return m_okButton; }

public Q_SLOTS:
    void slotOK();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    enum Picture { Background, Mask, ButtonNormal, ButtonClick, ButtonRollover, TitlePicture, PictureCount };

    void loadPictures();
    void createWidgets();
    void showFields(int shown);

    int m_mode = ExistingPasswords;
    int m_count = 0;
    QLabel* m_titlePicture = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_promptLabel = nullptr;
    QLabel* m_fieldLabels[kFieldCount] = {};
    QLineEdit* m_fieldEdits[kFieldCount] = {};
    SkinButton* m_okButton = nullptr;
    QPixmap m_pictures[PictureCount];
    QPoint m_pressGlobalPos;
    QPoint m_windowOrigin;
    bool m_dragging = false;
};

// Reads a password field as the controller stores it: up to 8 Latin-1
// bytes (a character outside Latin-1 becomes '?'), zero-filled.
void passwordBytes(const QString& text, char out[8]);
