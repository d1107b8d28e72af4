/*
 * Shows a frameless password dialog drawn from bitmaps and turns the typed text into fixed 8-byte
 * buffers. The constructor loads the pictures before it creates the widgets, because positions and
 * sizes are computed from them, and then labels and shows the fields that the mode needs. OK
 * converts the fields, checks that the new and the confirmed password agree when the mode asks for
 * them, and leaves the result with g_RaidAPI before closing. The mouse handlers share the press
 * position and the window origin, so that the window can be dragged without a title bar.
 */
#include "setupdialog.h"

#include <QBitmap>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <cstring>

#include "ostrel_raid_api.h"
#include "pagedialogs.h"
#include "skinbutton.h"
#include "skinfont.h"

namespace {

// Indexed by the Picture enumerators, so both lists must keep the same order: entry 1 is Mask,
// entry 5 TitlePicture.
const char* const kPicturePaths[] = {":/Images/message.bmp",        ":/Images/message_mask.bmp",
                                     ":/Images/button_normal.bmp",  ":/Images/button_click.bmp",
                                     ":/Images/button_rollover.bmp", ":/Images/title_about.bmp"};

}  // namespace

// Eight typed characters fill the buffer without a terminating zero, so the result must be
// compared by length, as slotOK does with memcmp, and not read as a C string.
void passwordBytes(const QString& text, char out[8])
{
    // The zero fill makes the tail defined: "abc" gives three letters and five zero bytes, and
    // equal passwords then match over all 8 bytes.
    std::fill(out, out + 8, 0);
    // toLatin1 turns a character outside Latin-1 into '?'.
    const QByteArray bytes = text.left(8).toLatin1();
    std::memcpy(out, bytes.constData(), std::min<size_t>(bytes.size(), 8));
}

// The count matters only for ExistingPasswords, and noCurrentPassword only for the other mode.
SetupDialog::SetupDialog(int mode, int count, bool noCurrentPassword, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_mode(mode), m_count(count)
{
    setModal(true);
    loadPictures();
    createWidgets();
    m_titleLabel->setText(tr("Setup Password"));
    if (m_mode == ExistingPasswords) {
        m_promptLabel->setText(tr("Please enter the existing password."));
        // A count of 0 is treated like 1: one field is shown.
        if (m_count < 2) {
            m_fieldLabels[0]->setText(tr("Password"));
            showFields(1);
        } else {
            m_fieldLabels[0]->setText(tr("Password 1"));
            m_fieldLabels[1]->setText(tr("Password 2"));
            showFields(2);
        }
    } else {
        m_fieldLabels[0]->setText(tr("Old Password"));
        m_fieldLabels[1]->setText(tr("New Password"));
        m_fieldLabels[2]->setText(tr("Confirm Password"));
        if (noCurrentPassword) {
            m_promptLabel->setText(tr("Please enter the new password. If you don't want to set any password, just "
                                      "keep it empty."));
            // With no current password the old field stays visible but cannot be typed into, so it
            // normally reaches slotOK empty and becomes eight zero bytes.
            m_fieldLabels[0]->setEnabled(false);
            m_fieldEdits[0]->setEnabled(false);
        } else {
            m_promptLabel->setText(tr("Please enter the old password and the new password. If you don't want to set "
                                      "any password, just keep it empty."));
        }
        showFields(kFieldCount);
    }
    m_titleLabel->show();
    m_promptLabel->show();
}

SetupDialog::~SetupDialog() = default;

void SetupDialog::loadPictures()
{
    for (int i = 0; i < PictureCount; ++i)
        m_pictures[i] = QPixmap(QString::fromLatin1(kPicturePaths[i]));
    // If the mask picture fails to load, the window simply stays rectangular.
    if (!m_pictures[Mask].isNull())
        setMask(QBitmap::fromPixmap(m_pictures[Mask]));
    QPalette palette;
    palette.setBrush(backgroundRole(), QBrush(m_pictures[Background]));
    setPalette(palette);
    resize(m_pictures[Background].size());
}

void SetupDialog::createWidgets()
{
    const int W = m_pictures[Background].width();
    const int H = m_pictures[Background].height();
    m_titlePicture = new QLabel(this);
    m_titlePicture->setPixmap(m_pictures[TitlePicture]);
    m_titlePicture->setGeometry(130, 0, m_pictures[TitlePicture].width(), m_pictures[TitlePicture].height());
    m_titlePicture->show();
    m_titleLabel = new QLabel(this);
    m_titleLabel->setFont(skinFont(10, QFont::Bold));
    m_titleLabel->setGeometry(65, 75, 150, 25);
    m_promptLabel = new QLabel(this);
    m_promptLabel->setFont(skinFont(8));
    m_promptLabel->setWordWrap(true);
    m_promptLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_promptLabel->setGeometry(65, 102, W - 136, 43);
    for (int k = 0; k < kFieldCount; ++k) {
        m_fieldLabels[k] = new QLabel(this);
        m_fieldLabels[k]->setFont(skinFont(9, QFont::Bold));
        m_fieldLabels[k]->setAlignment(Qt::AlignCenter);
        // Rows are 28 pixels apart and 23 high, so they start at 147, 175 and 203 with a gap of 5.
        m_fieldLabels[k]->setGeometry(68, 147 + 28 * k, 122, 23);
        m_fieldEdits[k] = new QLineEdit(this);
        m_fieldEdits[k]->setEchoMode(QLineEdit::Password);
        // Matches the 8 bytes that passwordBytes keeps, so typed characters are not dropped
        // silently.
        m_fieldEdits[k]->setMaxLength(8);
        m_fieldEdits[k]->setGeometry(195, 147 + 28 * k, 165, 23);
    }
    const QSize button = m_pictures[ButtonNormal].size();
    m_okButton = new SkinButton(&m_pictures[ButtonNormal], &m_pictures[ButtonClick], &m_pictures[ButtonRollover],
                                tr("OK"), this);
    m_okButton->setToolTip(tr("OK button"));
    connect(m_okButton, &SkinButton::clicked, this, &SetupDialog::slotOK);
    m_okButton->setGeometry(W / 2 - button.width() / 2, H - 63, button.width(), button.height());
    m_okButton->show();
}

void SetupDialog::showFields(int shown)
{
    for (int k = 0; k < kFieldCount; ++k) {
        m_fieldLabels[k]->setVisible(k < shown);
        m_fieldEdits[k]->setVisible(k < shown);
    }
}

void SetupDialog::slotOK()
{
    char a[8], b[8], c[8];
    passwordBytes(m_fieldEdits[0]->text(), a);
    // A field the mode does not ask for is replaced by an empty string, which yields eight zero
    // bytes whatever the hidden edit holds.
    passwordBytes(m_mode != ExistingPasswords || m_count > 1 ? m_fieldEdits[1]->text() : QString(), b);
    passwordBytes(m_mode != ExistingPasswords ? m_fieldEdits[2]->text() : QString(), c);
    // The converted bytes are compared, not the texts.
    if (m_mode != ExistingPasswords && std::memcmp(b, c, 8) != 0) {
        PageDialogs::warning(this, QStringLiteral("%1 Configuration").arg("Ferrant Manager"),
                             QStringLiteral("The new password is different from the confirm password. Please enter it "
                                            "again!"));
        // Leaves the dialog open with its fields untouched, and nothing is handed over.
        return;
    }
    g_RaidAPI.setPendingPassword(m_mode, a, b, c);
    close();
}

void SetupDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_pressGlobalPos = event->globalPosition().toPoint();
    // Global minus local press position gives the window's top-left corner: (500,300) minus
    // (20,10) is (480,290).
    m_windowOrigin = m_pressGlobalPos - event->position().toPoint();
}

void SetupDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Moves from the stored origin by the whole distance since the press, so steps do not add up
    // rounding or lag. With the origin (480,290), a pointer going from (500,300) to (510,305) puts
    // the window at (490,295).
    if (m_dragging)
        move(m_windowOrigin + (event->globalPosition().toPoint() - m_pressGlobalPos));
}

void SetupDialog::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}
