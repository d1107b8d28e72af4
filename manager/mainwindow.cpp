/*
 * Builds the main window and routes clicks, selection changes and monitor signals between its
 * parts. The constructor copies the controller records and loads the pictures first, because the
 * tray state, the widgets' sizes and their pictures come from them; it then builds buttons, tabs
 * and pages, connects the monitor and starts its thread last. Tab clicks switch the page stack,
 * while m_selection, a key of up to six bytes, follows what the pages select. The close button
 * leads either to the notification area or to the program's end, and is reconnected when a hidden
 * start learns which applies.
 */
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QWindow>

#include "configurationpage.h"
#include "eventlogpage.h"
#include "instance_control.h"
#include "messagewindow.h"
#include "raiddiskpage.h"
#include "shapedbutton.h"
#include "skinbutton.h"
#include "tray_availability.h"

namespace {

// Indices into m_skin, in the order of kNames in loadSkinImages. A name ending in Normal starts a
// run of three pictures, normal, click and rollover: CloseNormal is 9, so close_click.bmp is 10
// and close_rollover.bmp is 11. Inserting a picture shifts every index after it.
enum Skin {
    Background = 0,
    WindowMask = 1,
    PageBackground = 2,
    AboutNormal = 3,
    MinimizeNormal = 6,
    CloseNormal = 9,
    InformationNormal = 12,
    EventLogNormal = 15,
    ConfigurationNormal = 18,
    TabMask = 21,
};

constexpr const char* kBrand = "Ferrant";

// Positions in the page stack; they hold only as long as buildPages adds the pages in this order.
enum Page { RaidDiskPageIndex = 0, ConfigurationPageIndex = 1, EventLogPageIndex = 2 };

}  // namespace

OstrelRaidMgrDlg::OstrelRaidMgrDlg(QWidget* parent, Monitor monitor) : QWidget(parent, Qt::FramelessWindowHint)
{
    // settleTrayAtStart further down may work out the icon's state from these records, so they
    // must be copied before it runs.
    takeStartRecords();
    // Byte 1 of the key is the controller and byte 2 the RAID. The key is normalised before
    // buildPages reads both bytes to construct the pages.
    m_selection = QByteArray(6, '\0');
    g_RaidAPI.normaliseSelection(m_selection);
    loadSkinImages();
    applySkin();
    setWindowTitle(QString::fromLatin1(kManagerWindowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Raidlogo.png")));
    buildLabels();
    buildTitleButtons();
    buildTabs();
    buildPages();
    settleTrayAtStart();
    connectMonitor();
    // The queued call makes the slot run later from the window's own event loop, not inside the
    // listener's callback, whichever thread that callback comes on.
    m_activationListener = instanceControl().listen(kManagerWindowTitle, [this] {
        QMetaObject::invokeMethod(this, &OstrelRaidMgrDlg::slotTrayIconShowWnd, Qt::QueuedConnection);
    });
    // The thread starts only after the connections are in place, so its first report finds its
    // receivers.
    if (monitor == Monitor::Start) {
        m_monitor.start(QThread::InheritPriority);
    }
}

// The listener's callback captures this window, so it goes before the members do. The monitor is a
// member too: Qt does not allow a QThread to be destroyed while it runs, so the destructor asks it
// to stop and then blocks until it has.
OstrelRaidMgrDlg::~OstrelRaidMgrDlg()
{
    instanceControl().release();
    m_activationListener.reset();
    m_monitor.requestStop();
    m_monitor.wait();
}

// Fills the window's own copies before the first monitor report; without controllers they are
// emptied, so that the count and the records agree.
void OstrelRaidMgrDlg::takeStartRecords()
{
    if (g_RaidAPI.hasControllers()) {
        m_currentCount = g_RaidAPI.copyRecords(m_current.data());
    } else {
        m_current = {};
        m_currentCount = 0;
    }
}

void OstrelRaidMgrDlg::loadSkinImages()
{
    // The order must match the Skin enum, and the number of names kSkinPictureCount; a swapped
    // pair would put the wrong picture on a button without any error.
    static const char* const kNames[kSkinPictureCount] = {
        "RaidGUI.bmp",         "RaidGUI_mask.bmp",   "subpage_bg.bmp",      "about_normal.bmp",
        "about_click.bmp",     "about_rollover.bmp", "mini_normal.bmp",     "mini_click.bmp",
        "mini_rollover.bmp",   "close_normal.bmp",   "close_click.bmp",     "close_rollover.bmp",
        "RaidST_normal.bmp",   "RaidST_click.bmp",   "RaidST_rollover.bmp", "Event_normal.bmp",
        "Event_click.bmp",     "Event_rollover.bmp", "Config_normal.bmp",   "Config_click.bmp",
        "Config_rollover.bmp", "TabButton_mask.bmp",
    };
    for (int i = 0; i < kSkinPictureCount; ++i) {
        m_skinPaths[i] = QStringLiteral(":/Images/") + QLatin1String(kNames[i]);
        m_skin[i].load(m_skinPaths[i]);
    }
}

void OstrelRaidMgrDlg::applySkin()
{
    // The mask cuts the frameless window to the outline of the skin, so it has to fit the
    // background picture whose size the window takes below.
    setMask(QBitmap::fromPixmap(m_skin[WindowMask]));
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, backgroundRole(), QBrush(m_skin[Background]));
    setPalette(palette);
    setAutoFillBackground(true);
    resize(m_skin[Background].size());
}

void OstrelRaidMgrDlg::buildLabels()
{
    // Each label takes the size of its picture, so only the position is given by hand.
    const auto pictureLabel = [this](const char* path, QPoint at) {
        auto* label = new QLabel(this);
        const QPixmap picture(QString::fromLatin1(path));
        label->setPixmap(picture);
        label->setGeometry(QRect(at, picture.size()));
        label->show();
        return label;
    };
    m_titleLabel = pictureLabel(":/Images/RaidAPTitle.bmp", QPoint(200, 0));
    m_companyLabel = pictureLabel(":/Images/Company.bmp", QPoint(0, 468));
}

void OstrelRaidMgrDlg::buildTitleButtons()
{
    // `normal` is the first index of a run of three: MinimizeNormal, 6, hands over pictures 6, 7
    // and 8. The button receives pointers into m_skin, not copies, so the pictures stay in that
    // array.
    const auto titleButton = [this](int normal, QPoint at, const QString& tip) {
        auto* button = new SkinButton(&m_skin[normal], &m_skin[normal + 1], &m_skin[normal + 2], QString(), this);
        button->setGeometry(QRect(at, m_skin[normal].size()));
        button->setToolTip(tip);
        button->show();
        return button;
    };
    m_minimizeButton = titleButton(MinimizeNormal, QPoint(651, 0), tr("Minimize window"));
    m_closeButton = titleButton(CloseNormal, QPoint(682, 0), tr("Close window"));
    m_aboutButton = titleButton(AboutNormal, QPoint(716, 0), tr("About %1 ...").arg(QLatin1String(kManagerWindowTitle)));
    connect(m_minimizeButton, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    // On a hidden start this is a first answer only; slotCreateSystemTrayIcon connects the button
    // again once the monitor has asked for the icon.
    connectCloseButton(trayAvailable());
    connect(m_aboutButton, &QAbstractButton::clicked, this, &OstrelRaidMgrDlg::slotShowAboutDlg);
}

// The close button goes to exactly one place: the notification area when
// there is one, else the end of the program.
void OstrelRaidMgrDlg::connectCloseButton(bool toTray)
{
    // Without this, a second call would leave both connections alive and one click would hide the
    // window and quit as well. On the first call the handle is still empty and the disconnect does
    // nothing.
    disconnect(m_closeConnection);
    if (toTray) {
        m_closeConnection =
            connect(m_closeButton, &QAbstractButton::clicked, this, &OstrelRaidMgrDlg::slotTrayIconHideWnd);
    } else {
        m_closeConnection = connect(m_closeButton, &QAbstractButton::clicked, qApp, &QCoreApplication::quit);
    }
}

void OstrelRaidMgrDlg::buildTabs()
{
    // Works like the title buttons, with a shared mask picture and an id in addition. The id is
    // what buttonPressed passes on, and what slotCheckButtonPressed compares.
    const auto pageTab = [this](int normal, int id, QPoint at, const QString& tip) {
        auto* tab = new ShapedButton(&m_skin[normal], &m_skin[normal + 1], &m_skin[normal + 2], &m_skin[TabMask], id,
                                     this);
        tab->setGeometry(QRect(at, m_skin[normal].size()));
        tab->setToolTip(tip);
        tab->show();
        return tab;
    };
    const QString brand = QLatin1String(kBrand);
    m_informationTab =
        pageTab(InformationNormal, InformationTab, QPoint(33, 90), QStringLiteral("%1 information").arg(brand));
    m_eventLogTab = pageTab(EventLogNormal, EventLogTab, QPoint(33, 222), tr("Event log viewer"));
    m_configurationTab = pageTab(ConfigurationNormal, ConfigurationTab, QPoint(33, 156),
                                 QStringLiteral("%1 configuration...").arg(brand));
    // Two signals drive a tab: clicked changes the page, while buttonPressed releases the tab that
    // was down before.
    connect(m_informationTab, &QAbstractButton::clicked, this, &OstrelRaidMgrDlg::slotShowRaidDiskPage);
    connect(m_configurationTab, &QAbstractButton::clicked, this, &OstrelRaidMgrDlg::slotShowConfigRaidPage);
    connect(m_eventLogTab, &QAbstractButton::clicked, this, &OstrelRaidMgrDlg::slotShowEventLogPage);
    for (ShapedButton* tab : {m_informationTab, m_configurationTab, m_eventLogTab}) {
        connect(tab, &ShapedButton::buttonPressed, this, &OstrelRaidMgrDlg::slotCheckButtonPressed);
    }
}

void OstrelRaidMgrDlg::buildPages()
{
    m_pageStack = new QStackedWidget(this);
    QPixmap* background = &m_skin[PageBackground];
    // QByteArray yields plain char, which may be signed; without the cast a byte of 0xFF would
    // become -1 instead of 255.
    const auto controller = static_cast<unsigned char>(m_selection.at(1));
    const auto raid = static_cast<unsigned char>(m_selection.at(2));
    m_raidDiskPage = new RaidDiskPage(background, controller, raid);
    m_configurationPage = new ConfigurationPage(background, controller);
    m_eventLogPage = new EventLogPage(background);
    // The order of these three calls must match the Page enum, which showPage uses as stack index.
    m_pageStack->addWidget(m_raidDiskPage);
    m_pageStack->addWidget(m_configurationPage);
    m_pageStack->addWidget(m_eventLogPage);
    connectPages();
    m_pageStack->setGeometry(QRect(QPoint(136, 60), m_skin[PageBackground].size()));
    slotShowRaidDiskPage();
    // The first tab is put down by code and not by a click, so the id is recorded by hand. It is
    // set first, so that a buttonPressed signal for this tab would find nothing to release.
    m_pressedTabId = InformationTab;
    m_informationTab->setPressed(true);
    m_pageStack->show();
}

// The pages keep each other's selection in step through the window.
void OstrelRaidMgrDlg::connectPages()
{
    connect(m_raidDiskPage, &RaidDiskPage::SelectedTreeItemChanged, this, &OstrelRaidMgrDlg::slotUpdateSelectedInfo);
    connect(m_raidDiskPage, &RaidDiskPage::SelectedTreeItemChanged, m_configurationPage,
            &ConfigurationPage::slotUpdateSelectedInfo);
    connect(m_configurationPage, &ConfigurationPage::ControllerChanged, this,
            &OstrelRaidMgrDlg::slotUpdateSelectedInfo);
    connect(m_configurationPage, &ConfigurationPage::ControllerChanged, m_raidDiskPage,
            &RaidDiskPage::slotUpdateSelectedInfo);
    // After a change in the set of controllers the window sends its normalised selection to both
    // pages, so that neither stays on a controller that has gone.
    connect(this, &OstrelRaidMgrDlg::CurrentControllerUnplugged, m_raidDiskPage, &RaidDiskPage::slotUpdateSelectedInfo);
    connect(this, &OstrelRaidMgrDlg::CurrentControllerUnplugged, m_configurationPage,
            &ConfigurationPage::slotUpdateSelectedInfo);
    connect(this, &OstrelRaidMgrDlg::InfoChanged, m_raidDiskPage, &RaidDiskPage::slotRefreshGUIData);
    connect(this, &OstrelRaidMgrDlg::InfoChanged, m_configurationPage, &ConfigurationPage::slotRefreshGUIData);
    connect(this, &OstrelRaidMgrDlg::InfoChanged, m_eventLogPage, &EventLogPage::slotRefreshGUIData);
    connect(this, &OstrelRaidMgrDlg::RebuildDataChanged, m_raidDiskPage, &RaidDiskPage::slotUpdateRebuildProgress);
    connect(m_configurationPage, &ConfigurationPage::EventLogged, m_eventLogPage, &EventLogPage::appendPendingEvents);
}

void OstrelRaidMgrDlg::settleTrayAtStart()
{
    // On a hidden start the icon waits for the monitor's createSystemTrayIcon signal, and
    // m_traySettled stays false until slotCreateSystemTrayIcon has made it. On a visible start the
    // question is decided here, once, with or without an icon.
    if (!g_RaidAPI.showAtStart()) {
        m_traySettled = false;
        connect(&m_monitor, &StateMonitorThread::createSystemTrayIcon, this,
                &OstrelRaidMgrDlg::slotCreateSystemTrayIcon);
        watchTray();
        return;
    }
    m_traySettled = true;
    if (trayAvailable()) {
        createTrayIcon(trayStateOf(m_selection));
        m_trayIcon->show();
    }
}

// Must follow buildPages, because m_configurationPage is a receiver here.
void OstrelRaidMgrDlg::connectMonitor()
{
    connect(&m_monitor, &StateMonitorThread::controllerStateChanged, this,
            &OstrelRaidMgrDlg::slotUpdateControllerState);
    connect(&m_monitor, &StateMonitorThread::RebuildProgressChanged, this,
            &OstrelRaidMgrDlg::slotUpdateRebuildingProgress);
    connect(&m_monitor, &StateMonitorThread::cycleEnded, m_configurationPage,
            &ConfigurationPage::slotMonitorCycleEnded);
}

SkinButton* OstrelRaidMgrDlg::titleButton(int index) const
{
    const std::array<SkinButton*, 3> buttons = {m_minimizeButton, m_closeButton, m_aboutButton};
    // at() throws std::out_of_range for an index outside 0 to 2, negative ones included.
    return buttons.at(index);
}

ShapedButton* OstrelRaidMgrDlg::tab(TabId id) const
{
    switch (id) {
    case InformationTab:
        return m_informationTab;
    case ConfigurationTab:
        return m_configurationTab;
    case EventLogTab:
        return m_eventLogTab;
    }
    // Reached only with a value that is none of the three ids; callers then get null.
    return nullptr;
}

void OstrelRaidMgrDlg::showPage(int index, ShapedButton* tab)
{
    m_pageStack->setCurrentIndex(index);
    // A clicked tab would otherwise keep the keyboard focus after the page has changed.
    if (tab->hasFocus()) {
        tab->clearFocus();
    }
}

void OstrelRaidMgrDlg::slotShowRaidDiskPage()
{
    showPage(RaidDiskPageIndex, m_informationTab);
}

void OstrelRaidMgrDlg::slotShowConfigRaidPage()
{
    showPage(ConfigurationPageIndex, m_configurationTab);
}

void OstrelRaidMgrDlg::slotShowEventLogPage()
{
    showPage(EventLogPageIndex, m_eventLogTab);
}

// Keeps one tab down at a time. With the information tab (10) down, pressing the event log tab
// (12) makes the exchange store 12 and return 10, and the loop releases tab 10. Pressing the tab
// that is already down changes nothing.
void OstrelRaidMgrDlg::slotCheckButtonPressed(int id)
{
    if (id == m_pressedTabId) {
        return;
    }
    const int released = std::exchange(m_pressedTabId, id);
    for (ShapedButton* tab : {m_informationTab, m_eventLogTab, m_configurationTab}) {
        if (tab->id() == released) {
            tab->setPressed(false);
        }
    }
}

void OstrelRaidMgrDlg::slotUpdateSelectedInfo(QByteArray key)
{
    // left(6) cuts a longer key but does not pad a shorter one. The result is normalised so that
    // the window's copy follows the same rules as at the start.
    m_selection = key.left(6);
    g_RaidAPI.normaliseSelection(m_selection);
}

void OstrelRaidMgrDlg::mousePressEvent(QMouseEvent* event)
{
    // A frameless window has no title bar to drag it by, so the three mouse handlers pass the drag
    // to m_drag.
    m_drag.press(event);
}

void OstrelRaidMgrDlg::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event);
}

void OstrelRaidMgrDlg::mouseReleaseEvent(QMouseEvent*)
{
    m_drag.release();
}

void OstrelRaidMgrDlg::setVisible(bool visible)
{
    if (!visible && isVisible() && windowHandle()) {
        // Shown again without a position of its own, the window would be
        // placed anew by the window manager, around any pop-up that came.
        windowHandle()->setPosition(windowHandle()->position());
    }
    // show() and hide() also come through here, which keeps the tray menu right whoever changes
    // the visibility: a visible window offers Close, a hidden one Open, and the offered action is
    // the menu's default. The actions are created together with the icon, so a non-null m_trayIcon
    // means they exist.
    if (m_trayIcon && trayAvailable()) {
        m_closeAction->setEnabled(visible);
        m_openAction->setEnabled(!visible);
        m_trayMenu->setDefaultAction(visible ? m_closeAction : m_openAction);
    }
    QWidget::setVisible(visible);
}

// A second start's request to show the window; it still goes on to the
// default handling. Elsewhere than on Windows it comes through the
// activation listener instead.
bool OstrelRaidMgrDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (isShowManagerMessage(message)) {
        slotTrayIconShowWnd();
        return false;
    }
    return QWidget::nativeEvent(eventType, message, result);
}

// A close request (the setup program's, the window manager's, "Quit"
// closing the windows) ends the manager, shown, hidden or never shown. The
// window refuses the close itself: accepted, the toolkit would drop its
// native window, where a second start looks for the manager, and end the
// program only for a window that was shown.
void OstrelRaidMgrDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // exit and not quit: in Qt 6, quit first asks the windows to close, which would lead back into
    // this handler.
    QCoreApplication::exit(0);
}
