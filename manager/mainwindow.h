#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <array>
#include <memory>

#include "ostrel_raid_api.h"
#include "window_drag.h"
#include "worker_threads.h"

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class ConfigurationPage;
class EventLogPage;
class MessageWindow;
class RaidDiskPage;
class ShapedButton;
class SkinButton;

// The main window's title: a second start finds the running manager by it.
inline const char* const kManagerWindowTitle = "Ferrant Manager";

// The manager's main window: a frameless skinned window with three title
// buttons, three page tabs and the page stack. It owns the pages, the
// notification-area icon with its menu, the About box and the monitor
// thread; it keeps its own copies of the controller records for the event
// messages and the current selection in step with the pages.
class OstrelRaidMgrDlg : public QWidget
{
    Q_OBJECT

public:
    enum TabId { InformationTab = 10, ConfigurationTab = 11, EventLogTab = 12 };
    enum class Monitor { Start, Hold };  // Hold: tests drive the monitor's cycles themselves

    explicit OstrelRaidMgrDlg(QWidget* parent = nullptr, Monitor monitor = Monitor::Start);
    ~OstrelRaidMgrDlg() override;

    void setVisible(bool visible) override;

    // The widgets, for those who check the window's layout and state.
    StateMonitorThread& monitor() { return m_monitor; }
    QStackedWidget* pageStack() const { return m_pageStack; }
    SkinButton* titleButton(int index) const;  // 0 minimize, 1 close, 2 about
    ShapedButton* tab(TabId id) const;
    int pressedTabId() const { return m_pressedTabId; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_trayMenu; }
    QAction* openAction() const { return m_openAction; }
    QAction* closeAction() const { return m_closeAction; }
    MessageWindow* aboutBox() const { return m_aboutBox; }
    int trayState() const { return m_trayState; }
    QByteArray selection() const { return m_selection; }
    int controllerCountOfCopy() const { return m_currentCount; }

    // The text of the About box and where a pop-up goes over the window.
    static QString aboutText();
    QPoint popupPosition() const;

    // The picture of a notification-area state.
    static QString trayPicturePath(int state);

    // A controller-state report whose records the caller keeps.
    void applyControllerState(bool ok, const CORVAN_EVENTINFO* records, int count);

Q_SIGNALS:
    void InfoChanged(bool all);
    void RebuildDataChanged(unsigned char controller, unsigned char raid, RAID_PORT* raidPort);
    void CurrentControllerUnplugged(QByteArray selection);

public Q_SLOTS:
    void slotShowAboutDlg();
    void slotTrayIconShowWnd();
    void slotTrayIconHideWnd();
    void slotShowRaidDiskPage();
    void slotShowEventLogPage();
    void slotShowConfigRaidPage();
    void slotCheckButtonPressed(int id);
    void slotUpdateSelectedInfo(QByteArray key);
    void slotUpdateControllerState(bool ok, CORVAN_EVENTINFO* records, int count);
    void slotUpdateRebuildingProgress(unsigned char controller, unsigned char raid);
    void slotHandleTrayEvent(QSystemTrayIcon::ActivationReason reason);
    void slotCreateSystemTrayIcon();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum { kSkinPictureCount = 22 };

    void takeStartRecords();
    void loadSkinImages();
    void applySkin();
    void buildLabels();
    void buildTitleButtons();
    void connectCloseButton(bool toTray);
    void buildTabs();
    void buildPages();
    void connectPages();
    void settleTrayAtStart();
    void watchTray();
    void connectMonitor();
    void showPage(int index, ShapedButton* tab);

    // Notification area
    void setTrayIconState(int state);
    void createTrayIcon(int state);
    int trayStateOf(const QByteArray& selection) const;

    // Controller-state reports
    void takeNoControllerReport();
    void takeControllerSetReport();
    void announceEvents(const CORVAN_EVENTINFO* records, int count);
    void showControllerEvent(int type, uint8_t controller, uint8_t raid, uint8_t port);
    void showPopup(MessageWindow* popup);

    SkinButton* m_minimizeButton = nullptr;
    SkinButton* m_closeButton = nullptr;
    SkinButton* m_aboutButton = nullptr;
    ShapedButton* m_informationTab = nullptr;
    ShapedButton* m_eventLogTab = nullptr;
    ShapedButton* m_configurationTab = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    RaidDiskPage* m_raidDiskPage = nullptr;
    EventLogPage* m_eventLogPage = nullptr;
    ConfigurationPage* m_configurationPage = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_companyLabel = nullptr;
    std::array<QPixmap, kSkinPictureCount> m_skin;
    std::array<QString, kSkinPictureCount> m_skinPaths;
    int m_pressedTabId = InformationTab;
    int m_currentCount = 0;
    int m_previousCount = 0;
    std::array<CONTROLLER_RECORD, 4> m_current{};
    std::array<CONTROLLER_RECORD, 4> m_previous{};
    WindowDrag m_drag;
    QAction* m_aboutAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_quitAction = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    bool m_traySettled = false;
    QTimer* m_trayWatch = nullptr;
    int m_trayState = 5;
    MessageWindow* m_aboutBox = nullptr;
    StateMonitorThread m_monitor;
    QByteArray m_selection;
    QMetaObject::Connection m_closeConnection;
    std::unique_ptr<void, void (*)(void*)> m_activationListener{nullptr, [](void*) {}};
};
