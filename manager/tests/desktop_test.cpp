// The manager on an X server with a notification area that the test starts
// and stops (trayer): what only a real desktop shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

#include <csignal>

#include "mainwindow.h"
#include "messagewindow.h"
#include "raiddiskpage.h"
#include "shapedbutton.h"
#include "shell_test_support.h"
#include "state_file.h"

namespace {

// A notification area for the life of the object.
class TrayHost
{
public:
    TrayHost()
    {
        process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom")});
        started = process.waitForStarted();
    }
    ~TrayHost()
    {
        process.kill();
        process.waitForFinished();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    }
    QProcess process;
    bool started = false;
};

// The window that the X server keeps `window` above (WM_TRANSIENT_FOR); 0
// when none.
xcb_window_t transientFor(WId window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, static_cast<xcb_window_t>(window), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    xcb_window_t owner = 0;
    if (reply && xcb_get_property_value_length(reply) == sizeof owner) {
        owner = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    }
    free(reply);
    return owner;
}

// Whether the window asks the window manager to keep the position it has
// (USPosition or PPosition in WM_NORMAL_HINTS) rather than to place it.
bool asksForItsOwnPosition(WId window)
{
    constexpr uint32_t kUserPosition = 1;
    constexpr uint32_t kProgramPosition = 4;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), XCB_ATOM_WM_NORMAL_HINTS,
                         XCB_ATOM_WM_SIZE_HINTS, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    uint32_t flags = 0;
    if (reply && xcb_get_property_value_length(reply) >= static_cast<int>(sizeof flags)) {
        flags = *static_cast<uint32_t*>(xcb_get_property_value(reply));
    }
    free(reply);
    return (flags & (kUserPosition | kProgramPosition)) != 0;
}

class Desktop : public ModelOverEmulator
{
protected:
    void SetUp() override
    {
        ModelOverEmulator::SetUp();
        install(mirrorSet());
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The unplug of the Mirror's second disk, as the monitor reports it.
    static CORVAN_EVENTINFO unplugReport()
    {
        CONTROLLER_RECORD records[4];
        g_RaidAPI.copyRecords(records);
        CORVAN_EVENTINFO report = {};
        report.previous = records[0].info;
        report.events[0] = {9, 0, 0, 1};
        report.eventCount = 1;
        return report;
    }

    static MessageWindow* popupOf(OstrelRaidMgrDlg& window)
    {
        const auto popups = window.findChildren<MessageWindow*>();
        return popups.isEmpty() ? nullptr : popups.first();
    }

    // The whole screen, saved beside the test program for a person to look at.
    static void screenshot(const char* name)
    {
        QApplication::processEvents();
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path));
    }
};

// Started hidden before the notification area exists: the icon comes in
// the monitor's first cycle after the area came up.
TEST_F(Desktop, TheIconComesWhenTheNotificationAreaComesUpAfterAHiddenStart)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a notification area is up already";
    g_RaidAPI.setShowAtStart(0);
    OstrelRaidMgrDlg window;  // with its monitor thread running
    window.setVisible(false);
    QTest::qWait(1000);
    EXPECT_EQ(window.trayIcon(), nullptr);
    TrayHost tray;
    ASSERT_TRUE(tray.started) << "trayer is missing: scripts/install-deps.sh installs it";
    // Counted from when the area is up, however long trayer took to start.
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000));
    // The GUI thread's watch (a second) tells the monitor, whose next cycle
    // (six seconds) offers the icon; a second cycle leaves room on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.trayIcon() != nullptr; }, 13000));
    EXPECT_TRUE(window.trayIcon() && window.trayIcon()->isVisible());
}

// An event pop-up stays above the main window, also when the main window
// is clicked; it still never ends the program when closed.
TEST_F(Desktop, APopupStaysAboveTheMainWindow)
{
    OstrelRaidMgrDlg window(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const CORVAN_EVENTINFO report = unplugReport();
    window.applyControllerState(true, &report, 1);
    MessageWindow* popup = popupOf(window);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::mouseClick(window.tab(OstrelRaidMgrDlg::EventLogTab), Qt::LeftButton, {}, QPoint(50, 33));
    EXPECT_EQ(popup->windowHandle()->transientParent(), window.windowHandle());
    EXPECT_EQ(transientFor(popup->winId()), static_cast<xcb_window_t>(window.winId()));
    EXPECT_FALSE(popup->testAttribute(Qt::WA_QuitOnClose));
    screenshot("popup_over_event_log.png");
}

// Placed by the window manager at first and never moved by the user, the
// window still comes back where it was after a pop-up came while it was
// hidden (else the window manager places it anew, around the pop-up).
TEST_F(Desktop, TheWindowComesBackWhereItWasAfterAPopupWhileHidden)
{
    OstrelRaidMgrDlg window(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint placed = window.pos();
    window.slotTrayIconHideWnd();
    const CORVAN_EVENTINFO report = unplugReport();
    window.applyControllerState(true, &report, 1);
    ASSERT_NE(popupOf(window), nullptr);
    window.slotTrayIconShowWnd();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(asksForItsOwnPosition(window.winId()));
    EXPECT_EQ(window.pos(), placed);
}

// The information table of a RAID set, for a person to look at.
TEST_F(Desktop, InformationTableScreenshot)
{
    OstrelRaidMgrDlg window(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.findChild<RaidDiskPage*>()->slotUpdateSelectedInfo(QByteArray("\x02\x00\x00\x7f\x7f\x7f", 6));
    screenshot("information_table.png");
}

// Without a session message bus the manager looks for the notification
// area without launching a bus (the bus library would start dbus-launch).
TEST(DesktopProgram, WithoutASessionBusNoneIsLaunched)
{
    QTemporaryDir state;
    emu::StateDirectory(state.path().toStdString()).save(mirrorSet());
    QTemporaryDir session;
    QFile::setPermissions(session.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryDir tools;
    const QString launched = tools.filePath(QStringLiteral("launched"));
    QFile launcher(tools.filePath(QStringLiteral("dbus-launch")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 1\n").arg(launched).toUtf8());
    launcher.close();
    launcher.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("PATH"), tools.path() + QLatin1Char(':') + environment.value("PATH"));
    environment.insert(QStringLiteral("CORVAN_EMULATOR"), state.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.path());
    manager.setProcessEnvironment(environment);
    manager.start(QStringLiteral(MANAGER_PROGRAM), {QStringLiteral("min")});
    ASSERT_TRUE(manager.waitForStarted());
    EXPECT_FALSE(manager.waitForFinished(2500)) << manager.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(manager.processId()), SIGTERM);
    ASSERT_TRUE(manager.waitForFinished(5000));
    EXPECT_EQ(manager.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(launched));
}

}  // namespace
