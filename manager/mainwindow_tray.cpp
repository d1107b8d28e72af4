// The notification-area icon with its menu, the show and hide slots and the
// About box of the main window.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "instance_control.h"
#include "mainwindow.h"
#include "messagewindow.h"
#include "skinbutton.h"
#include "tray_availability.h"

namespace {

constexpr const char* kVersion = "0.09.44";
constexpr int kNoControllerState = 5;
// Milliseconds between two updates of the answer that watchTray publishes.
constexpr int kTrayWatchMs = 1000;

// The window's background picture, against which pop-ups are placed.
constexpr int kWindowWidth = 788;
constexpr int kWindowHeight = 527;

}  // namespace

QString OstrelRaidMgrDlg::trayPicturePath(int state)
{
    // The position in the table is the state number; a state outside 0 to 5 gets the first
    // picture.
    static const char* const kPictures[] = {"port_ready.png",  "port01_error.png", "port0_error.png",
                                            "port1_error.png", "rebuild.png",      "port_disable.png"};
    const bool known = state >= 0 && state <= kNoControllerState;
    return QStringLiteral(":/Images/") + QLatin1String(kPictures[known ? state : 0]);
}

QString OstrelRaidMgrDlg::aboutText()
{
    return QStringLiteral("<font color=blue>") + QLatin1String(kManagerWindowTitle) + QStringLiteral("<br>") +
           QStringLiteral("Version ") + QLatin1String(kVersion) + QStringLiteral("<br>") +
           QStringLiteral("Arvo Ferrant") + QStringLiteral("</font>");
}

// Pop-ups and the About box land at a fixed offset from the window's corner,
// but never left of or above the screen's origin.
QPoint OstrelRaidMgrDlg::popupPosition() const
{
    // With the window at (100, 50), x is 100 + 407 / 2 = 303 and y is 50 + 184 / 2 = 142. Each
    // axis is judged alone: a corner at x = -20 gives x = 0, whatever y is.
    const QPoint corner = pos();
    const int x = corner.x() < 0 ? 0 : corner.x() + (kWindowWidth - 381) / 2;
    const int y = corner.y() < 0 ? 0 : corner.y() + (kWindowHeight - 343) / 2;
    return {x, y};
}

int OstrelRaidMgrDlg::trayStateOf(const QByteArray& selection) const
{
    const auto controller = static_cast<uint8_t>(selection.at(1));
    // The controller number indexes m_current, so it is checked first; a number out of range gives
    // the same state as having no controllers.
    if (!g_RaidAPI.hasControllers() || controller >= corvan::kMaxControllers) {
        return kNoControllerState;
    }
    return g_RaidAPI.trayStateIndex(m_current[controller]);
}

void OstrelRaidMgrDlg::setTrayIconState(int state)
{
    // Stored even while there is no icon, so trayState() still answers.
    m_trayState = state;
    if (m_trayIcon) {
        m_trayIcon->setIcon(QIcon(trayPicturePath(state)));
    }
}

// Meant to run once per window, since a second call would replace the pointers to the icon, menu
// and actions. It does not show the icon; the callers do that.
void OstrelRaidMgrDlg::createTrayIcon(int state)
{
    const auto action = [this](const char* icon, const QString& text) {
        return new QAction(QIcon(QString::fromLatin1(icon)), text, this);
    };
    m_aboutAction = action(":/Images/tray_about.png", tr("&About %1").arg(QLatin1String(kManagerWindowTitle)));
    m_openAction = action(":/Images/tray_show.png", tr("&Open window"));
    m_closeAction = action(":/Images/tray_close.png", tr("&Close window"));
    m_quitAction = action(":/Images/Exit.png", tr("&Quit"));
    connect(m_aboutAction, &QAction::triggered, this, &OstrelRaidMgrDlg::slotShowAboutDlg);
    connect(m_openAction, &QAction::triggered, this, &OstrelRaidMgrDlg::slotTrayIconShowWnd);
    connect(m_closeAction, &QAction::triggered, this, &OstrelRaidMgrDlg::slotTrayIconHideWnd);
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit);

    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_aboutAction);
    m_trayMenu->addAction(m_openAction);
    m_trayMenu->addAction(m_closeAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_quitAction);

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_trayMenu);
    setTrayIconState(state);
    m_trayIcon->setToolTip(QString::fromLatin1(kManagerWindowTitle));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &OstrelRaidMgrDlg::slotHandleTrayEvent);
}

// On a hidden start the monitor thread asks each cycle whether a
// notification area exists; it may not ask the toolkit itself, so the GUI
// thread keeps its answer up to date until the icon is settled.
void OstrelRaidMgrDlg::watchTray()
{
    const auto publish = [] { instanceControl().publishTaskbar(trayAvailable()); };
    // Published at once as well, so that the monitor need not wait a full timer period for a first
    // answer.
    publish();
    m_trayWatch = new QTimer(this);
    connect(m_trayWatch, &QTimer::timeout, this, publish);
    m_trayWatch->start(kTrayWatchMs);
}

void OstrelRaidMgrDlg::slotCreateSystemTrayIcon()
{
    // Once the icon is settled, a further signal must not build a second one.
    if (g_RaidAPI.showAtStart() || m_traySettled) {
        return;
    }
    if (m_trayWatch) {
        m_trayWatch->stop();  // the monitor offers the icon only once
    }
    const bool available = trayAvailable();
    if (available) {
        m_traySettled = true;
        // The icon starts from a fresh normalised key and not from m_selection, which the pages
        // may have changed since.
        QByteArray start(6, '\0');
        g_RaidAPI.normaliseSelection(start);
        createTrayIcon(trayStateOf(start));
        m_trayIcon->show();
        // Leaves the visibility as it is, but runs the window's setVisible again, which sets the
        // Open and Close actions that exist only now.
        setVisible(isVisible());
    }
    // With an icon the close button now hides the window; without one it ends the program, as a
    // hidden window could not be reached from a tray.
    connectCloseButton(available);
}

void OstrelRaidMgrDlg::slotTrayIconHideWnd()
{
    setVisible(false);
    // The box is only hidden, not closed, so slotTrayIconShowWnd can bring it back if it still
    // counts as open.
    if (m_aboutBox && m_aboutBox->isOpen() && m_aboutBox->isVisible()) {
        m_aboutBox->hide();
    }
}

void OstrelRaidMgrDlg::slotTrayIconShowWnd()
{
    if (isMinimized()) {
        showMaximized();
    } else if (isVisible()) {
        // For a window that is visible but perhaps covered, activateWindow alone may not bring it
        // to the front on some desktops; it is minimised and shown again first.
        showMinimized();
        showMaximized();
    } else {
        show();
    }
    activateWindow();
    if (m_aboutBox && m_aboutBox->isOpen() && m_aboutBox->isHidden()) {
        m_aboutBox->show();
    }
}

void OstrelRaidMgrDlg::slotHandleTrayEvent(QSystemTrayIcon::ActivationReason reason)
{
    // Other activations, such as a single click, are ignored here; the context menu opens through
    // the icon itself.
    if (reason != QSystemTrayIcon::DoubleClick) {
        return;
    }
    if (isVisible()) {
        slotTrayIconHideWnd();
    } else {
        slotTrayIconShowWnd();
    }
}

void OstrelRaidMgrDlg::slotShowAboutDlg()
{
    // The box is made once and then reused. The pointer is not cleared here, so the box must live
    // as long as the window, its parent. A reused box is not placed anew.
    if (m_aboutBox) {
        m_aboutBox->setOpen(true);
        if (m_aboutBox->isVisible()) {
            m_aboutBox->raise();
        } else {
            m_aboutBox->show();
        }
        return;
    }
    m_aboutBox = new MessageWindow(aboutText(), MessageAbout, this, true, true);
    showPopup(m_aboutBox);
}

void OstrelRaidMgrDlg::showPopup(MessageWindow* popup)
{
    // Moved before it is shown, so that it does not appear elsewhere first and then jump.
    popup->move(popupPosition());
    popup->show();
}
