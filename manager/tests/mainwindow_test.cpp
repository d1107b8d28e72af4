/*
 * Drives the main window over an emulated set of drives. The fixture installs a drive set in the
 * model that g_RaidAPI serves, a test builds a window on it, then clicks its parts or hands
 * applyControllerState() a report made by hand. What the window did is read back from the event
 * log file, its popups, its signals and its own copy of the controllers. g_RaidAPI outlives each
 * window, so a test that sets its configuring flag clears it again. A drive set changed through
 * the backend reaches the model only by enumerateControllers() or a monitor cycle.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "mainwindow.h"
#include "messagewindow.h"
#include "shapedbutton.h"
#include "shell_test_support.h"
#include "skinbutton.h"
#include "tray_availability.h"

namespace {

// The fixture, in spite of its name; the window under test is the OstrelRaidMgrDlg that build()
// returns.
class MainWindow : public ModelOverEmulator
{
protected:
    void SetUp() override
    {
        // The override hides the base set-up, so it is called by hand, and before install(), which
        // works on what it prepared.
        ModelOverEmulator::SetUp();
        install(mirrorSet());
    }
    // The caller owns the window, which goes at the end of the test. Call it after the drive set
    // is installed. Each window gets Monitor::Hold; the one test that needs a monitor cycle runs
    // it itself with runCycle().
    std::unique_ptr<OstrelRaidMgrDlg> build()
    {
        return std::make_unique<OstrelRaidMgrDlg>(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
    }
};

TEST_F(MainWindow, PlacesEveryPartOfTheSkin)
{
    auto window = build();
    EXPECT_EQ(window->size(), QSize(788, 527));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ferrant Manager"));
    const struct {
        QWidget* widget;
        QRect geometry;
        const char* tip;
    } parts[] = {
        {window->titleButton(0), QRect(651, 0, 28, 37), "Minimize window"},
        {window->titleButton(1), QRect(682, 0, 29, 37), "Close window"},
        {window->titleButton(2), QRect(716, 0, 29, 37), "About Ferrant Manager ..."},
        {window->tab(OstrelRaidMgrDlg::InformationTab), QRect(33, 90, 101, 66), "Ferrant information"},
        {window->tab(OstrelRaidMgrDlg::ConfigurationTab), QRect(33, 156, 101, 66), "Ferrant configuration..."},
        {window->tab(OstrelRaidMgrDlg::EventLogTab), QRect(33, 222, 101, 66), "Event log viewer"},
        {window->pageStack(), QRect(136, 60, 609, 391), ""},
    };
    // The tips are compared as text, so the empty one for the page stack demands that it has no
    // tip at all.
    for (const auto& part : parts) {
        EXPECT_EQ(part.widget->geometry(), part.geometry) << part.tip;
        EXPECT_EQ(part.widget->toolTip().toStdString(), part.tip);
    }
    // These labels have no accessor, so they are known by their place alone. Looking at direct
    // children only keeps out the labels inside the pages, whose geometry is relative to another
    // parent.
    QList<QRect> labels;
    for (QLabel* label : window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        labels << label->geometry();
    }
    EXPECT_TRUE(labels.contains(QRect(200, 0, 370, 45)));
    EXPECT_TRUE(labels.contains(QRect(0, 468, 200, 32)));
}

TEST_F(MainWindow, ATabPressMovesTheLatchAndItsClickShowsThePage)
{
    auto window = build();
    auto* information = window->tab(OstrelRaidMgrDlg::InformationTab);
    EXPECT_TRUE(information->isLatched());
    EXPECT_EQ(window->pageStack()->currentIndex(), 0);
    EXPECT_STREQ(window->pageStack()->currentWidget()->metaObject()->className(), "RaidDiskPage");
    // Configuration comes twice in a row: a second click on the latched tab must leave it latched
    // and its page shown, not toggle it.
    const struct {
        OstrelRaidMgrDlg::TabId tab;
        int page;
        const char* pageClass;
    } steps[] = {{OstrelRaidMgrDlg::ConfigurationTab, 1, "ConfigurationPage"},
                 {OstrelRaidMgrDlg::ConfigurationTab, 1, "ConfigurationPage"},
                 {OstrelRaidMgrDlg::EventLogTab, 2, "EventLogPage"},
                 {OstrelRaidMgrDlg::InformationTab, 0, "RaidDiskPage"}};
    for (const auto& step : steps) {
        QTest::mouseClick(window->tab(step.tab), Qt::LeftButton, {}, QPoint(50, 33));
        EXPECT_EQ(window->pressedTabId(), step.tab);
        EXPECT_EQ(window->pageStack()->currentIndex(), step.page);
        EXPECT_STREQ(window->pageStack()->currentWidget()->metaObject()->className(), step.pageClass);
        // Looks at all three tabs after each click, so a latch left behind on the previous tab is
        // caught as well as one missing on the new tab.
        for (auto id : {OstrelRaidMgrDlg::InformationTab, OstrelRaidMgrDlg::ConfigurationTab,
                        OstrelRaidMgrDlg::EventLogTab}) {
            EXPECT_EQ(window->tab(id)->isLatched(), id == step.tab) << id;
        }
    }
}

TEST_F(MainWindow, WithoutANotificationAreaTheCloseButtonQuits)
{
    setTrayAvailability([] { return false; });
    auto window = build();
    window->show();
    EXPECT_TRUE(endsTheEventLoop([&] { window->titleButton(1)->click(); }));
    EXPECT_EQ(window->trayIcon(), nullptr);
    // The replacement was set through a free function, not on the window, so it is taken out again
    // here for the tests that follow.
    setTrayAvailability({});
}

TEST_F(MainWindow, TrayPicturePerState)
{
    const char* pictures[] = {"port_ready", "port01_error", "port0_error", "port1_error", "rebuild", "port_disable"};
    for (int state = 0; state < 6; ++state) {
        EXPECT_EQ(OstrelRaidMgrDlg::trayPicturePath(state),
                  QStringLiteral(":/Images/%1.png").arg(QLatin1String(pictures[state])));
    }
    // Numbers on both sides of the range 0 to 5 fall back to the picture of state 0.
    EXPECT_EQ(OstrelRaidMgrDlg::trayPicturePath(6), OstrelRaidMgrDlg::trayPicturePath(0));
    EXPECT_EQ(OstrelRaidMgrDlg::trayPicturePath(-1), OstrelRaidMgrDlg::trayPicturePath(0));
}

TEST_F(MainWindow, PopupsLandAtAFixedOffsetButNeverOffTheOrigin)
{
    auto window = build();
    // The offset is (203, 92): a window at (10, 20) gives (213, 112). Each axis is judged alone,
    // by the window's own coordinate and not by the sum: x = -5 gives 0 rather than 198, and y =
    // -1 gives 0 rather than 91, while the other axis keeps its offset.
    const struct {
        QPoint window, popup;
    } cases[] = {{{10, 20}, {213, 112}}, {{-5, 20}, {0, 112}}, {{10, -1}, {213, 0}}};
    for (const auto& c : cases) {
        window->move(c.window);
        EXPECT_EQ(window->popupPosition(), c.popup);
    }
}

TEST_F(MainWindow, AboutIsBuiltOnceAndRaisedAgain)
{
    auto window = build();
    window->move(10, 20);
    window->slotShowAboutDlg();
    MessageWindow* about = window->aboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->pos(), QPoint(213, 112));
    EXPECT_EQ(about->messageKind(), MessageAbout);
    // Closing only hides the box and clears its open mark. The object has to survive, as the
    // second call must bring back the same pointer.
    about->close();
    EXPECT_FALSE(about->isOpen());
    window->slotShowAboutDlg();
    EXPECT_EQ(window->aboutBox(), about);
    EXPECT_TRUE(about->isOpen());
    EXPECT_TRUE(about->isVisible());
}

TEST_F(MainWindow, TheSelectionSlotCompletesAKeyOfAMissingController)
{
    auto window = build();
    // Only the second byte changes, from 3 to 0; the other five pass through. The length is given
    // because the expected key holds a zero byte, at which a plain C string would end.
    window->slotUpdateSelectedInfo(QByteArray("\x01\x03\x7f\x7f\x7f\x7f", 6));
    EXPECT_EQ(window->selection(), QByteArray("\x01\x00\x7f\x7f\x7f\x7f", 6));
}

// --- Controller-state reports -------------------------------------------------

CORVAN_EVENTINFO reportOf(const CONTROLLER_INFO& snapshot, std::initializer_list<CONTROLLER_EVENT> events)
{
    // Zeroing the whole report first starts eventCount at 0, so the loop can use it as the next
    // free place. The list must fit the report's event array.
    CORVAN_EVENTINFO report = {};
    report.previous = snapshot;
    for (const CONTROLLER_EVENT& event : events) {
        report.events[report.eventCount++] = event;
    }
    return report;
}

// The messages of the event log file, in the order written.
QStringList loggedMessages()
{
    // A log that cannot be opened reads as an empty list, the same as one without messages.
    QFile log(g_RaidAPI.eventLogPath());
    QStringList messages;
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return messages;
    }
    while (!log.atEnd()) {
        // The message is all that follows the third semicolon, so semicolons within it are kept;
        // trimming drops the line end.
        messages << QString::fromLatin1(log.readLine()).trimmed().section(QLatin1Char(';'), 3);
    }
    return messages;
}

// Finds the event popups among the window's children. The about box is of the same class, so it is
// left out by its pointer.
QList<MessageWindow*> popupsOf(OstrelRaidMgrDlg& window)
{
    QList<MessageWindow*> popups;
    for (MessageWindow* popup : window.findChildren<MessageWindow*>()) {
        if (popup != window.aboutBox()) {
            popups << popup;
        }
    }
    return popups;
}

// A copy of controller 0 as the model holds it now. For a report's "before" state, take it before
// the drives are changed and enumerated again.
CONTROLLER_INFO modelSnapshot()
{
    CONTROLLER_RECORD records[4];
    g_RaidAPI.copyRecords(records);
    return records[0].info;
}

TEST_F(MainWindow, EventsAreToldInReportOrderThenCreationsThenDeletions)
{
    auto window = build();
    window->move(10, 20);
    const CONTROLLER_INFO before = modelSnapshot();
    // The RAID set is deleted and created anew in one report: its members
    // come as two leave and two join events, with a single disk plugged in.
    const CORVAN_EVENTINFO report =
        reportOf(before, {{19, 0, 1, 0}, {18, 0, 1, 0}, {13, 0, 0, 0}, {19, 0, 1, 1}, {18, 0, 1, 1}, {14, 0, 0, 2}});
    QSignalSpy reloads(window.get(), &OstrelRaidMgrDlg::InfoChanged);
    // The report is on the test's stack, so this call may read it but must not free it. Six events
    // come down to three messages: the disk is told first though its event is the last, and the
    // four member events merge into one creation and one deletion.
    window->applyControllerState(true, &report, 1);
    EXPECT_EQ(loggedMessages(), (QStringList{QStringLiteral("The disk (DISK-C, S3) is plugged in."),
                                             QStringLiteral("VOL1 (R1) is created."),
                                             QStringLiteral("VOL1 (R1) is deleted.")}));
    const auto popups = popupsOf(*window);
    ASSERT_EQ(popups.size(), 3);
    for (MessageWindow* popup : popups) {
        EXPECT_TRUE(popup->isVisible());
        // All popups of a report share one place, the window's (10, 20) plus the fixed offset.
        EXPECT_EQ(popup->pos(), QPoint(213, 112));
    }
    // One signal for the whole report, not one for each event.
    ASSERT_EQ(reloads.size(), 1);
    EXPECT_EQ(reloads.at(0).at(0).toBool(), true);
}

TEST_F(MainWindow, AnUnplugIsNamedFromTheSnapshotBeforeTheEvent)
{
    auto window = build();
    CONTROLLER_INFO before = modelSnapshot();
    // Only the copied snapshot gets this name, while the model still holds another disk on that
    // port. Finding GONE-DISK in the message therefore proves that it was read from the report.
    putSwapped(before.ports[1].model, 40, "GONE-DISK");
    const CORVAN_EVENTINFO report = reportOf(before, {{9, 0, 0, 1}});
    window->applyControllerState(true, &report, 1);
    EXPECT_EQ(loggedMessages(), QStringList{QStringLiteral(
                                    "A member disk (GONE-DISK, S2) is unplugged. VOL1 (R1) is in DEGRADED state.")});
    ASSERT_EQ(popupsOf(*window).size(), 1);
    EXPECT_EQ(popupsOf(*window).at(0)->messageKind(), MessageWarning);
}

TEST_F(MainWindow, EventsOfControllersOutsideTheRecordsAreSkipped)
{
    auto window = build();
    // Each event strays in a different field: controller 4 where the records end at 3, then 5 in
    // the last field, then 9 in the third.
    const CORVAN_EVENTINFO report = reportOf(modelSnapshot(), {{14, 4, 0, 2}, {18, 0, 1, 5}, {3, 0, 9, 0}});
    window->applyControllerState(true, &report, 1);
    EXPECT_TRUE(loggedMessages().isEmpty());
    EXPECT_TRUE(popupsOf(*window).isEmpty());
}

// While a configuration runs, only a report that lost controllers is held
// back; one with as many controllers is taken over as at any other time.
TEST_F(MainWindow, AControllerSetReportIsHeldBackOnlyWhenAConfigurationLosesControllers)
{
    const struct {
        bool configuring;
        bool loseController;
        bool taken;
    } cases[] = {{false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "configuring " << c.configuring << ", lose " << c.loseController);
        // Controller 1 holds a single disk: pulling it takes the controller away.
        emu::DriveSet set = mirrorSet();
        set.plugDisk(set.addController(), 0, disk("DISK-E", "S5"));
        // Installed anew for each case, as a case that pulls the disk leaves the emulator with one
        // controller.
        install(std::move(set));
        auto window = build();
        ASSERT_EQ(window->controllerCountOfCopy(), 2);
        if (c.loseController) {
            backend->modify([](emu::DriveSet& drives) { drives.unplugDisk(1, 0); });
            // Brings the model down to one controller while the window's copy still counts two;
            // that difference is what the slot has to judge.
            ASSERT_EQ(g_RaidAPI.enumerateControllers(), 1);
        }
        g_RaidAPI.setConfiguring(c.configuring);
        const CORVAN_EVENTINFO report = reportOf(modelSnapshot(), {{20, 0, 0, 0}});
        QSignalSpy reloads(window.get(), &OstrelRaidMgrDlg::InfoChanged);
        QSignalSpy unplugged(window.get(), &OstrelRaidMgrDlg::CurrentControllerUnplugged);
        window->applyControllerState(true, &report, 1);
        g_RaidAPI.setConfiguring(0);
        // The copy drops to 1 only when a controller was lost and the report was taken; a report
        // held back leaves it at 2 although the model has 1.
        EXPECT_EQ(window->controllerCountOfCopy(), c.loseController && c.taken ? 1 : 2);
        EXPECT_TRUE(loggedMessages().isEmpty());
        if (!c.taken) {
            EXPECT_EQ(reloads.size(), 0);
            EXPECT_EQ(unplugged.size(), 0);
            continue;
        }
        ASSERT_EQ(reloads.size(), 1);
        EXPECT_FALSE(reloads.at(0).at(0).toBool());
        ASSERT_EQ(unplugged.size(), 1);
        // Sent even when no controller was lost, and it carries the selection that the window
        // holds after the call.
        EXPECT_EQ(unplugged.at(0).at(0).toByteArray(), window->selection());
        EXPECT_EQ(window->trayState(), 0);
    }
}

// A set created in a slot other than the one its disks had before is named
// from the records after the event; the deleted one from those before.
TEST_F(MainWindow, ANewSetIsNamedFromItsSlotAfterTheEvent)
{
    auto window = build();
    const CONTROLLER_INFO before = modelSnapshot();
    backend->modify([](emu::DriveSet& drives) {
        drives.deleteRaid(0, 0);
        emu::RaidSpec stripe = emu::RaidSpec::onPorts(corvan::kLevelStripe, {0, 1});
        stripe.name = "VOL2";
        stripe.serial = "R2";
        // The deleted set was in slot 0, so looking up the new name at the old slot would not find
        // VOL2.
        stripe.slot = 3;
        drives.createRaid(0, stripe);
    });
    // VOL2 is known to the model only after this, and VOL1 only to the snapshot taken earlier, so
    // each name can come from one side alone.
    ASSERT_GT(g_RaidAPI.enumerateControllers(), 0);
    const CORVAN_EVENTINFO report = reportOf(before, {{19, 0, 1, 0}, {19, 0, 1, 1}, {17, 0, 1, 0}, {18, 0, 1, 1}});
    window->applyControllerState(true, &report, 1);
    EXPECT_EQ(loggedMessages(),
              (QStringList{QStringLiteral("VOL2 (R2) is created."), QStringLiteral("VOL1 (R1) is deleted.")}));
}

// One real cycle of the window's own monitor: the report that it hands to
// the slot is taken and freed there, once.
TEST_F(MainWindow, TheSlotTakesTheMonitorsReport)
{
    auto window = build();
    // The model is not enumerated here: the monitor's cycle has to notice the missing disk itself.
    backend->modify([](emu::DriveSet& drives) { drives.unplugDisk(0, 1); });
    g_RaidAPI.setConfiguring(1);  // a configuration shortens the monitor's sleep
    const bool cycled = window->monitor().runCycle();
    // Cleared before the assertion, which would leave the test at once on failure with the flag
    // still set.
    g_RaidAPI.setConfiguring(0);
    ASSERT_TRUE(cycled);
    EXPECT_EQ(window->monitor().outstandingReports(), 0);
    EXPECT_EQ(loggedMessages(), QStringList{QStringLiteral(
                                    "A member disk (DISK-B, S2) is unplugged. VOL1 (R1) is in DEGRADED state.")});
}

TEST_F(MainWindow, NoControllerLeftIsTakenOverUnlessAConfigurationRuns)
{
    for (bool configuring : {true, false}) {
        auto window = build();
        const int stateBefore = window->trayState();
        // Set to 1 so that a 0 found below is the slot's doing. Both passes share one model: the
        // first, with a configuration running, must change nothing, and the second then starts
        // from the same state.
        g_RaidAPI.setHasControllers(1);
        g_RaidAPI.setConfiguring(configuring);
        QSignalSpy reloads(window.get(), &OstrelRaidMgrDlg::InfoChanged);
        window->applyControllerState(false, nullptr, 0);
        EXPECT_EQ(reloads.size(), configuring ? 0 : 1);
        EXPECT_EQ(window->controllerCountOfCopy(), configuring ? 1 : 0);
        EXPECT_EQ(g_RaidAPI.hasControllers(), configuring ? 1 : 0);
        // State 5 has the port_disable picture in TrayPicturePerState.
        EXPECT_EQ(window->trayState(), configuring ? stateBefore : 5);
        g_RaidAPI.setConfiguring(0);
    }
}

TEST_F(MainWindow, ARebuildProgressHandsOnTheModelsRaidSet)
{
    auto window = build();
    QSignalSpy progress(window.get(), &OstrelRaidMgrDlg::RebuildDataChanged);
    // Of the three calls only this one names a set within the records; controller 4 and set 5 are
    // dropped without a signal.
    window->slotUpdateRebuildingProgress(0, 0);
    window->slotUpdateRebuildingProgress(4, 0);
    window->slotUpdateRebuildingProgress(0, 5);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress.at(0).at(1).value<unsigned char>(), 0);
}

// A picture of the window for a person to look at.
TEST_F(MainWindow, Screenshot)
{
    auto window = build();
    window->show();
    const QString path = QStringLiteral(SHELL_SCREENSHOT_DIR "/main_window.png");
    // Fails only if the file cannot be written, for one when the folder does not exist; the
    // picture itself is not compared with anything.
    EXPECT_TRUE(window->grab().save(path));
}

}  // namespace
