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
#include <cstring>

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

xcb_connection_t* xConnection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atomNamed(const char* name)
{
    xcb_connection_t* connection = xConnection();
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

// A window's property of any type (its first 256 bytes); empty when it has
// none.
QByteArray propertyOf(xcb_window_t window, xcb_atom_t name)
{
    xcb_connection_t* connection = xConnection();
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    QByteArray value;
    if (reply) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    free(reply);
    return value;
}

// A property that holds one 32-bit value; 0 when it holds none.
uint32_t wordOf(xcb_window_t window, xcb_atom_t name)
{
    const QByteArray value = propertyOf(window, name);
    uint32_t word = 0;
    if (value.size() >= static_cast<int>(sizeof word)) {
        std::memcpy(&word, value.constData(), sizeof word);
    }
    return word;
}

// The window that the X server keeps `window` above (WM_TRANSIENT_FOR); 0
// when none.
xcb_window_t transientFor(WId window)
{
    return wordOf(static_cast<xcb_window_t>(window), XCB_ATOM_WM_TRANSIENT_FOR);
}

// Whether the window asks the window manager to keep the position it has
// (USPosition or PPosition in WM_NORMAL_HINTS) rather than to place it.
bool asksForItsOwnPosition(WId window)
{
    constexpr uint32_t kUserPosition = 1;
    constexpr uint32_t kProgramPosition = 4;
    const uint32_t flags = wordOf(static_cast<xcb_window_t>(window), XCB_ATOM_WM_NORMAL_HINTS);
    return (flags & (kUserPosition | kProgramPosition)) != 0;
}

// The top-level X window of process `pid` titled `title`, shown or not; 0
// when there is none.
xcb_window_t windowOf(qint64 pid, const QByteArray& title)
{
    xcb_connection_t* connection = xConnection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree) {
        return 0;
    }
    const xcb_atom_t pidAtom = atomNamed("_NET_WM_PID");
    const xcb_atom_t nameAtom = atomNamed("_NET_WM_NAME");
    const xcb_window_t* children = xcb_query_tree_children(tree);
    xcb_window_t found = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        if (wordOf(children[i], pidAtom) == pid && propertyOf(children[i], nameAtom) == title) {
            found = children[i];
        }
    }
    free(tree);
    return found;
}

// What a window manager sends when the user closes a window.
void sendDeleteWindow(xcb_window_t window)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atomNamed("WM_PROTOCOLS");
    event.data.data32[0] = atomNamed("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(xConnection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(xConnection());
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

// The manager program over a Mirror, with a state folder and a runtime
// folder of its own.
class ManagerProgram
{
public:
    ManagerProgram()
    {
        emu::StateDirectory(state.path().toStdString()).save(mirrorSet());
        QFile::setPermissions(session.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("CORVAN_EMULATOR"), state.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.path());
    }
    ~ManagerProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void start(const QStringList& arguments)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MANAGER_PROGRAM), arguments);
    }

    QTemporaryDir state, session;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
};

// Without a session message bus the manager looks for the notification
// area without launching a bus (the bus library would start dbus-launch).
TEST(DesktopProgram, WithoutASessionBusNoneIsLaunched)
{
    QTemporaryDir tools;
    const QString launched = tools.filePath(QStringLiteral("launched"));
    QFile launcher(tools.filePath(QStringLiteral("dbus-launch")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 1\n").arg(launched).toUtf8());
    launcher.close();
    launcher.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    ManagerProgram program;
    QProcess& manager = program.process;
    program.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.environment.insert(QStringLiteral("PATH"),
                               tools.path() + QLatin1Char(':') + program.environment.value("PATH"));
    program.start({QStringLiteral("min")});
    ASSERT_TRUE(manager.waitForStarted());
    EXPECT_FALSE(manager.waitForFinished(2500)) << manager.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(manager.processId()), SIGTERM);
    ASSERT_TRUE(manager.waitForFinished(5000));
    EXPECT_EQ(manager.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(launched));
}

// Started hidden, as after a logon, the manager still ends when its window
// is asked to close, as a window manager asks.
TEST(DesktopProgram, AHiddenManagerEndsWhenItsWindowIsClosed)
{
    ManagerProgram program;
    QProcess& manager = program.process;
    program.start({QStringLiteral("min")});
    ASSERT_TRUE(manager.waitForStarted());
    xcb_window_t window = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = windowOf(manager.processId(), kManagerWindowTitle)) != 0; },
                                30000))
        << manager.readAllStandardError().toStdString();
    sendDeleteWindow(window);
    ASSERT_TRUE(manager.waitForFinished(10000)) << "the hidden manager did not end";
    EXPECT_EQ(manager.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(manager.exitCode(), 0);
}

}  // namespace
