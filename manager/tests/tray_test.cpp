// The notification-area icon and its menu, with the desktop's notification
// area given by the test.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "mainwindow.h"
#include "shell_test_support.h"
#include "skinbutton.h"
#include "tray_availability.h"

namespace {

class Tray : public ModelOverEmulator
{
protected:
    void SetUp() override
    {
        ModelOverEmulator::SetUp();
        install(mirrorSet());
        setTrayAvailability([this] { return trayThere; });
    }
    void TearDown() override
    {
        setTrayAvailability({});
        ModelOverEmulator::TearDown();
    }

    std::unique_ptr<OstrelRaidMgrDlg> start(bool visible)
    {
        g_RaidAPI.setShowAtStart(visible);
        auto window = std::make_unique<OstrelRaidMgrDlg>(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
        window->setVisible(visible);
        return window;
    }

    // The close button, pressed in a running event loop: true when it ended
    // the loop as "&Quit" does.
    static bool closeButtonQuits(OstrelRaidMgrDlg& window)
    {
        return endsTheEventLoop([&window] { window.titleButton(1)->click(); });
    }

    bool trayThere = false;
};

// Built at once on a visible start, on the monitor's offer on a hidden
// one, never without a notification area; the close button goes to the
// notification area exactly when the icon exists.
TEST_F(Tray, TheIconIsBuiltWhereANotificationAreaIs)
{
    const struct {
        bool visible, trayAtStart, trayWhenOffered;
        bool iconAtStart, iconAfterOffer;
    } cases[] = {
        {true, true, true, true, true},      {true, false, true, false, false},
        {false, true, true, false, true},    {false, false, true, false, true},
        {false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", tray at start " << c.trayAtStart
                                        << ", when offered " << c.trayWhenOffered);
        trayThere = c.trayAtStart;
        auto window = start(c.visible);
        EXPECT_EQ(window->trayIcon() != nullptr, c.iconAtStart);
        trayThere = c.trayWhenOffered;
        window->slotCreateSystemTrayIcon();
        ASSERT_EQ(window->trayIcon() != nullptr, c.iconAfterOffer);
        if (c.iconAfterOffer) {
            EXPECT_TRUE(window->trayIcon()->isVisible());
            EXPECT_EQ(window->trayIcon()->toolTip(), QStringLiteral("Ferrant Manager"));
        }
        window->show();
        EXPECT_EQ(closeButtonQuits(*window), !c.iconAfterOffer);
        if (c.iconAfterOffer) {
            EXPECT_FALSE(window->isVisible());  // hidden to the notification area
        }
    }
}

// A close request to the main window (the setup program's, the window
// manager's) ends the manager whether the window is shown, hidden to the
// notification area or was never shown; its native window, which a second
// start looks for, stays until the manager has ended.
TEST_F(Tray, ACloseRequestEndsTheManagerShownOrHidden)
{
    trayThere = true;
    const struct {
        const char* state;
        bool startVisible, hideByCloseButton;
    } cases[] = {{"shown", true, false}, {"hidden by its close button", true, true}, {"never shown", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto window = start(c.startVisible);
        window->winId();  // as the entry point makes it
        if (c.hideByCloseButton) {
            window->titleButton(1)->click();
            ASSERT_FALSE(window->isVisible());
        }
        bool nativeWindowKept = false;
        EXPECT_TRUE(endsTheEventLoop([&] {
            window->windowHandle()->close();  // where the platform's close request goes
            nativeWindowKept = window->windowHandle()->handle() != nullptr;
        }));
        EXPECT_TRUE(nativeWindowKept);
    }
}

// On a hidden start the monitor thread learns of a notification area that
// comes up later, within the GUI thread's watch.
TEST_F(Tray, AHiddenStartTellsTheMonitorWhenTheNotificationAreaComesUp)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the monitor asks the taskbar window itself there";
#endif
    auto window = start(false);
    EXPECT_FALSE(g_RaidAPI.library().IsTaskbarPresent());
    trayThere = true;
    // The watch looks each second; a busy machine may take several.
    EXPECT_TRUE(QTest::qWaitFor([] { return g_RaidAPI.library().IsTaskbarPresent(); }, 10000));
}

// Exactly one of Open and Close is enabled, and it is the default entry.
TEST_F(Tray, TheMenuFollowsTheWindow)
{
    trayThere = true;
    auto window = start(true);
    ASSERT_NE(window->trayIcon(), nullptr);
    const struct {
        const char* step;
        std::function<void(OstrelRaidMgrDlg&)> act;
        bool visible;
    } steps[] = {
        {"started visible", [](OstrelRaidMgrDlg&) {}, true},
        {"Close window", [](OstrelRaidMgrDlg& w) { w.closeAction()->trigger(); }, false},
        {"Open window", [](OstrelRaidMgrDlg& w) { w.openAction()->trigger(); }, true},
        {"minimized", [](OstrelRaidMgrDlg& w) { w.showMinimized(); }, true},
        {"hidden", [](OstrelRaidMgrDlg& w) { w.hide(); }, false},
        {"shown", [](OstrelRaidMgrDlg& w) { w.show(); }, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act(*window);
        EXPECT_EQ(window->isVisible(), s.visible);
        EXPECT_EQ(window->closeAction()->isEnabled(), s.visible);
        EXPECT_EQ(window->openAction()->isEnabled(), !s.visible);
        EXPECT_EQ(window->trayMenu()->defaultAction(), s.visible ? window->closeAction() : window->openAction());
    }
}

// A double click toggles the window; no other activation does anything.
TEST_F(Tray, OnlyADoubleClickTogglesTheWindow)
{
    trayThere = true;
    const struct {
        bool visible;
        QSystemTrayIcon::ActivationReason reason;
        bool visibleAfter;
    } cases[] = {
        {true, QSystemTrayIcon::DoubleClick, false}, {false, QSystemTrayIcon::DoubleClick, true},
        {true, QSystemTrayIcon::Trigger, true},      {false, QSystemTrayIcon::Trigger, false},
        {true, QSystemTrayIcon::MiddleClick, true},  {false, QSystemTrayIcon::Context, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", reason " << c.reason);
        auto window = start(true);
        ASSERT_NE(window->trayIcon(), nullptr);
        window->setVisible(c.visible);
        Q_EMIT window->trayIcon()->activated(c.reason);
        EXPECT_EQ(window->isVisible(), c.visibleAfter);
        EXPECT_EQ(window->openAction()->isEnabled(), !c.visibleAfter);
    }
}

}  // namespace
