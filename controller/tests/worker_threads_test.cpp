/*
 * Drives the state monitor and the configuration thread against a scripted library and compares
 * the library calls, sleeps and signals they produce. The global g_RaidAPI is shared by all tests
 * here: the fixture points it at the script, enumerates two controllers and clears the call log
 * before each one. Most monitor tests call runCycle on the test's own thread, which makes the
 * order of calls exact; later ones start the thread and coordinate through semaphores, an event
 * loop or wait. Reports are handed over by pointer, and a receiver claims one with takeReport.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <semaphore>

#include "record_builder.h"
#include "scripted_library.h"
#include "monitor_test_support.h"

using namespace corvan;

namespace {

// The arguments follow the order type, controller, RAID slot, port: event(13, 0, 2) is a type 13
// event of controller 0 and RAID slot 2.
CONTROLLER_EVENT event(int32_t type, uint8_t controller, uint8_t raid = 0, uint8_t port = 0) {
    return CONTROLLER_EVENT{type, controller, raid, port};
}

// Two controllers with a plain disk each: no SMART reads unless a test adds
// RAID members.
class MonitorTest : public ::testing::Test {
protected:
    // The library must be set before the enumeration, which fills the model from it. The
    // controllers get the ids 10 and 11, so a record shows which one it came from. Showing at
    // start is on, which keeps taskbar probes out of the call lists.
    void SetUp() override {
        for (int c = 0; c < 2; ++c) {
            lib.infos[c].controllerId = static_cast<uint16_t>(10 + c);
            build::disk(lib.infos[c], 0, 1000);
        }
        lib.count = 2;
        g_RaidAPI.setLibrary(lib);
        g_RaidAPI.setConfiguring(0);
        g_RaidAPI.setMonitorBusy(0);
        g_RaidAPI.setShowAtStart(1);
        g_RaidAPI.enumerateControllers();
        // The model counts quiet cycles across tests. Asking until the refresh is due uses up what
        // an earlier test left, so each test starts with a full interval of ten.
        while (!g_RaidAPI.smartRefreshDue()) {
        }
        // Drops the calls of the enumeration above, so a test sees only what it causes itself.
        lib.clearCalls();
    }
    // The model outlives the fixture, so it must let go of lib before that member is destroyed.
    // The configuring flag is cleared because the configuration thread leaves it set.
    void TearDown() override {
        g_RaidAPI.setConfiguring(0);
        g_RaidAPI.setLibrary(CorvanLibrary());
    }

    ScriptedLibrary lib;
};

// One monitor cycle: what the library is scripted to answer, then the sleeps, calls and signals
// expected. countAfterChange is the number of controllers a new enumeration finds. The underscore
// in signals_ avoids Qt's signals macro.
struct CycleCase {
    const char* what;
    bool configuring = false;
    std::deque<bool> hardwareChanges;
    int32_t countAfterChange = 2;
    std::map<int, std::deque<ScriptedEvents>> events;
    std::vector<int> sleeps;
    QStringList calls;
    QStringList signals_;
};

// Sleeps, calls and signals are kept in separate lists, so the order is checked within each list
// but not between them.
TEST_F(MonitorTest, OneCycle) {
    const QStringList poll = {QStringLiteral("PollControllerEvents(0)"), QStringLiteral("PollControllerEvents(1)")};
    const QString detect = QStringLiteral("DetectHardwareChange");
    const QString enumerate = QStringLiteral("EnumerateControllers");
    // A line state(1,2,[13|13]) means success, two records, and the event types of each record
    // with a bar between records. A cycle sleeps 6000 ms, or 2000 while configuring, and a drive
    // change adds another 2000 and a record of type 20. With no controller left, success is 0 and
    // nothing is polled. Progress events of kind 1 read just the RAID sets they name, while other
    // events read the whole controller again.
    const CycleCase cases[] = {
        {"quiet", false, {}, 2, {}, {6000}, QStringList{detect} + poll, {}},
        {"quiet while configuring", true, {}, 2, {}, {2000}, QStringList{detect} + poll, {}},
        {"drive change, two controllers remain",
         false,
         {true},
         2,
         {},
         {6000, 2000},
         QStringList{detect, enumerate, "GetControllerStatus(0)", "GetControllerStatus(1)"} + poll,
         {"state(1,1,[20])"}},
        {"drive change, no controller remains",
         false,
         {true},
         0,
         {},
         {6000, 2000},
         {detect, enumerate},
         {"state(0,1,[20])"}},
        {"events of kind 0",
         false,
         {},
         2,
         {{1, {ScriptedEvents{0, -2, {event(14, 1, 0, 2), event(18, 1, 1, 0)}}}}},
         {6000},
         QStringList{detect} + poll +
             QStringList{"ControllerEvent(1)", "GetControllerInfo(1)", "GetControllerStatus(1)"},
         {"state(1,1,[14,18])"}},
        {"a single progress event",
         false,
         {},
         2,
         {{0, {ScriptedEvents{1, -2, {event(13, 0, 2)}}}}},
         {6000},
         {detect, "PollControllerEvents(0)", "ControllerEvent(0)", "GetRaidInfo(0,2)", "PollControllerEvents(1)"},
         {"progress(0,2)"}},
        {"two progress events of one controller",
         false,
         {},
         2,
         {{0, {ScriptedEvents{1, -2, {event(13, 0, 1), event(13, 0, 2)}}}}},
         {6000},
         {detect, "PollControllerEvents(0)", "ControllerEvent(0)", "GetRaidInfo(0,1)", "GetRaidInfo(0,2)",
          "PollControllerEvents(1)"},
         {"state(1,1,[13,13])"}},
        {"progress events of two controllers",
         false,
         {},
         2,
         {{0, {ScriptedEvents{1, -2, {event(13, 0, 1)}}}}, {1, {ScriptedEvents{1, -2, {event(13, 1, 0)}}}}},
         {6000},
         {detect, "PollControllerEvents(0)", "ControllerEvent(0)", "GetRaidInfo(0,1)", "PollControllerEvents(1)",
          "ControllerEvent(1)", "GetRaidInfo(1,0)"},
         {"state(1,2,[13|13])"}},
        {"kind 1 with another event re-reads the controller",
         false,
         {},
         2,
         {{0, {ScriptedEvents{1, -2, {event(13, 0, 1), event(4, 0, 1)}}}}},
         {6000},
         {detect, "PollControllerEvents(0)", "ControllerEvent(0)", "GetRaidInfo(0,1)", "GetControllerInfo(0)",
          "GetControllerStatus(0)", "PollControllerEvents(1)"},
         {"state(1,1,[13,4])"}},
        {"a progress event naming no RAID slot re-reads the controller",
         false,
         {},
         2,
         {{0, {ScriptedEvents{1, -2, {event(13, 0, 0x80)}}}}},
         {6000},
         {detect, "PollControllerEvents(0)", "ControllerEvent(0)", "GetControllerInfo(0)", "GetControllerStatus(0)",
          "PollControllerEvents(1)"},
         {"progress(0,128)"}},
        {"unreadable events still give a record",
         false,
         {},
         2,
         {{0, {ScriptedEvents{0, -1, {}}}}},
         {6000},
         {detect, "PollControllerEvents(0)", "ControllerEvent(0)", "GetControllerInfo(0)", "GetControllerStatus(0)",
          "PollControllerEvents(1)"},
         {"state(1,1,[])"}},
        {"a drive change followed by events: two reports",
         false,
         {true},
         2,
         {{1, {ScriptedEvents{0, -2, {event(15, 1, 0, 0)}}}}},
         {6000, 2000},
         QStringList{detect, enumerate, "GetControllerStatus(0)", "GetControllerStatus(1)"} + poll +
             QStringList{"ControllerEvent(1)", "GetControllerInfo(1)", "GetControllerStatus(1)"},
         {"state(1,1,[20])", "state(1,1,[15])"}},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The enumeration runs with two controllers before the case's own count is set. So a case
        // that ends with none does not affect the next, and the new count shows only if the
        // monitor itself enumerates again.
        lib.count = 2;
        g_RaidAPI.enumerateControllers();
        lib.count = c.countAfterChange;
        lib.hardwareChanges = c.hardwareChanges;
        lib.pendingEvents = c.events;
        g_RaidAPI.setConfiguring(c.configuring);
        lib.clearCalls();

        NotingMonitor monitor;
        SignalLog log;
        log.attach(monitor);
        EXPECT_TRUE(monitor.runCycle());
        EXPECT_EQ(monitor.sleeps, c.sleeps);
        EXPECT_EQ(lib.calls(), c.calls);
        EXPECT_EQ(log.lines, c.signals_);
        // The busy flag must be clear after the cycle, whatever path it took, and with the log
        // attached no report may stay behind in the monitor.
        EXPECT_EQ(g_RaidAPI.isMonitorBusy(), 0);
        EXPECT_EQ(monitor.outstandingReports(), 0);
    }
}

TEST_F(MonitorTest, ReportsCarryThePreviousSnapshotAndTheModelCatchesUp) {
    // SetUp has already enumerated, so the model still holds capacity 1000 here. It learns 1234
    // only when the event makes the monitor read controller 1 again.
    lib.infos[1].ports[0].capacity = 1234;  // the controller's new picture
    lib.pendingEvents[1] = {ScriptedEvents{0, -2, {event(14, 1, 0, 3)}}};
    NotingMonitor monitor;
    SignalLog log;
    log.attach(monitor);
    monitor.runCycle();
    ASSERT_EQ(log.reports.size(), 1u);
    // The first record of the first report. The unary plus turns a member into a plain integer
    // value, so that a narrow type is compared and printed as a number and not as a character.
    const CORVAN_EVENTINFO& record = log.reports[0][0];
    EXPECT_EQ(+record.previous.controllerId, 11);
    EXPECT_EQ(+record.eventCount, 1);
    EXPECT_EQ(record.events[0].port, 3);
    EXPECT_EQ(+record.events[1].type, 0);  // slots beyond the count stay zero
    CONTROLLER_RECORD records[4];
    g_RaidAPI.copyRecords(records);
    EXPECT_EQ(+records[1].info.ports[0].capacity, 1234u);
}

// A hidden start probes for the taskbar once per cycle until it is found, then stops. With the
// answers false, false, true there are three probes, the signal comes in cycle 3, and cycle 4 asks
// nothing.
TEST_F(MonitorTest, TrayIconOnceInTheFirstCycleWithATaskbar) {
    struct Case {
        const char* what;
        uint8_t showAtStart;
        std::deque<bool> taskbar;
        QStringList signals_;  // over four cycles
        // The number of IsTaskbarPresent calls over the four cycles. With one probe per cycle it
        // is also the cycle in which the signal must come.
        int probes;
    };
    const Case cases[] = {
        {"hidden start, taskbar present", 0, {true}, {"tray"}, 1},
        {"hidden start, taskbar appears in cycle 3", 0, {false, false, true}, {"tray"}, 3},
        {"visible start", 1, {true}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_RaidAPI.setShowAtStart(c.showAtStart);
        lib.taskbar = c.taskbar;
        lib.clearCalls();
        NotingMonitor monitor;
        SignalLog log;
        log.attach(monitor);
        QStringList seenByCycle;
        for (int cycle = 1; cycle <= 4; ++cycle) {
            monitor.runCycle();
            // Only the first cycle with a signal is noted; a second signal would show up in
            // log.lines instead.
            if (!log.lines.isEmpty() && seenByCycle.isEmpty())
                seenByCycle << QString::number(cycle);
        }
        EXPECT_EQ(log.lines, c.signals_);
        EXPECT_EQ(lib.calls().count(QStringLiteral("IsTaskbarPresent")), c.probes);
        if (!c.signals_.isEmpty()) {
            EXPECT_EQ(seenByCycle, QStringList{QString::number(c.probes)});
        }
    }
}

TEST_F(MonitorTest, SmartBlocksAreReReadEveryTenthQuietCycle) {
    build::raid(lib.infos[0], 0, kLevelMirror, kRaidNormal, {0, 1}, 100);
    // The model knows the new Mirror only after another enumeration; without it no member would be
    // read.
    g_RaidAPI.enumerateControllers();
    NotingMonitor monitor;
    SignalLog log;
    log.attach(monitor);
    // Runs one cycle and returns how many SMART reads it made. Clearing first keeps the reads of
    // earlier cycles out of the count.
    auto smartReadsInCycle = [&] {
        lib.clearCalls();
        monitor.runCycle();
        return lib.calls().filter(QStringLiteral("GetSmartData")).size();
    };
    // Nine quiet cycles bring the count to one short of the interval. The cycle with an event
    // leaves it there, the next quiet one is the tenth and reads both members, and then the count
    // starts over.
    for (int cycle = 1; cycle <= 9; ++cycle)
        EXPECT_EQ(smartReadsInCycle(), 0) << "cycle " << cycle;
    lib.pendingEvents[1] = {ScriptedEvents{0, -2, {event(14, 1, 0, 2)}}};
    EXPECT_EQ(smartReadsInCycle(), 0);  // a cycle with events does not count
    EXPECT_EQ(smartReadsInCycle(), 2);  // the Mirror's two members
    EXPECT_EQ(smartReadsInCycle(), 0);
}

// The window shows the percentages of the last cycle; it never asks the
// controller itself.
TEST_F(MonitorTest, RebuildPercentagesAreReadInEveryCycle) {
    // Three sets, of which the rebuilding one and the one in backup have a percentage to read. The
    // Normal set must cause no call.
    build::raid(lib.infos[0], 0, kLevelMirror, kRaidRebuilding, {0, 1}, 100);
    build::raid(lib.infos[0], 1, kLevelStripe, kRaidNormal, {2, 3}, 100);
    build::raid(lib.infos[1], 2, kLevelMirror, kRaidBackup, {1, 2}, 100);
    lib.rebuildPercent = 10;
    g_RaidAPI.enumerateControllers();
    EXPECT_EQ(g_RaidAPI.rebuildPercent(0, 0), 10);
    // The library now answers 20, but the model keeps the 10 it read during the enumeration until
    // a cycle reads it again.
    lib.rebuildPercent = 20;
    EXPECT_EQ(g_RaidAPI.rebuildPercent(0, 0), 10);

    NotingMonitor monitor;
    lib.clearCalls();
    monitor.runCycle();
    EXPECT_EQ(lib.calls().filter(QStringLiteral("GetRebuildPercent")),
              (QStringList{"GetRebuildPercent(0,0)", "GetRebuildPercent(1,2)"}));
    EXPECT_EQ(g_RaidAPI.rebuildPercent(0, 0), 20);
    EXPECT_EQ(g_RaidAPI.rebuildPercent(1, 2), 20);
    EXPECT_EQ(g_RaidAPI.rebuildPercent(0, 1), -1);  // a Normal set
    // Only controllers 0 and 1 exist, so index 4 gives the same -1 as a set without a percentage.
    EXPECT_EQ(g_RaidAPI.rebuildPercent(4, 0), -1);
}

TEST_F(MonitorTest, ReportsAreFreedWhenNobodyTakesThem) {
    // One drive change for each of the two monitors below, so that both produce a report.
    lib.hardwareChanges = {true, true};
    {
        NotingMonitor unconnected;
        unconnected.runCycle();
        EXPECT_EQ(unconnected.outstandingReports(), 0);
    }
    // A receiver whose queued slot never runs: the report stays with the
    // monitor and is freed with it (the leak checker watches).
    QObject receiver;
    // Declared after the receiver, so it is destroyed first and frees the report while the queued
    // call is still pending. No event loop runs here, so that call never uses the pointer.
    NotingMonitor monitor;
    CORVAN_EVENTINFO* delivered = nullptr;
    QObject::connect(&monitor, &StateMonitorThread::controllerStateChanged, &receiver,
                     [&](bool, CORVAN_EVENTINFO* records, int) { delivered = records; }, Qt::QueuedConnection);
    monitor.runCycle();
    EXPECT_EQ(monitor.outstandingReports(), 1);
    EXPECT_EQ(delivered, nullptr);
}

TEST_F(MonitorTest, AReportIsTakenOnce) {
    lib.hardwareChanges = {true};
    NotingMonitor monitor;
    CORVAN_EVENTINFO* delivered = nullptr;
    // A direct connection runs the slot inside runCycle, so the pointer is set when that returns.
    // The slot does not take the report, which leaves it with the monitor for the calls below.
    QObject::connect(&monitor, &StateMonitorThread::controllerStateChanged, &monitor,
                     [&](bool, CORVAN_EVENTINFO* records, int) { delivered = records; }, Qt::DirectConnection);
    monitor.runCycle();
    ASSERT_NE(delivered, nullptr);
    EXPECT_TRUE(monitor.takeReport(delivered));
    // The same address again, which the monitor no longer holds: the second taker gets nothing, so
    // a report cannot get two owners.
    EXPECT_FALSE(monitor.takeReport(delivered));
    EXPECT_EQ(monitor.outstandingReports(), 0);
}

// --- The monitor on its own thread ------------------------------------------------

TEST_F(MonitorTest, AStopEndsTheSleepAtOnce) {
    // The plain class, not NotingMonitor, because this test needs the real sleep to interrupt.
    StateMonitorThread monitor;
    monitor.start();
    monitor.requestStop();
    EXPECT_TRUE(monitor.wait(5000));  // a 6-second sleep would end later
    // The sleep comes before the first library call of a cycle, so a stop during it leaves the log
    // empty.
    EXPECT_EQ(lib.calls(), QStringList{});
}

// A stop requested while the monitor is inside a library operation ends the
// thread once the model operation around it is done (an enumeration also
// reads each controller's status), with nothing emitted and monitorBusy
// clear.
TEST_F(MonitorTest, AStopDuringALibraryOperationEmitsNothingMore) {
    // The call to block in, and the last call allowed after the stop. Both enumerating and
    // re-reading controller 1 end with its status, so they finish with GetControllerStatus(1). A
    // stop inside PollControllerEvents(0) must keep controller 1 from being polled.
    const std::pair<QString, QString> blockingAndLast[] = {
        {"DetectHardwareChange", "DetectHardwareChange"},
        {"EnumerateControllers", "GetControllerStatus(1)"},
        {"PollControllerEvents(0)", "PollControllerEvents(0)"},
        {"ControllerEvent(1)", "ControllerEvent(1)"},
        {"GetControllerInfo(1)", "GetControllerStatus(1)"},
    };
    for (const auto& [blocking, last] : blockingAndLast) {
        SCOPED_TRACE(blocking.toStdString());
        // A drive change and an event together, so that a single cycle passes through all five
        // blocking points.
        lib.hardwareChanges = {true};
        lib.pendingEvents[1] = {ScriptedEvents{0, -2, {event(14, 1, 0, 2)}}};
        std::binary_semaphore entered(0), released(0);
        // The hook runs on the monitor's thread. It reports through entered that the call has
        // begun and holds the monitor there until the test releases it.
        lib.setOnCall([&](const QString& call) {
            if (call == blocking) {
                entered.release();
                released.acquire();
            }
        });
        NotingMonitor monitor;
        QStringList emitted;
        // The test thread runs no event loop here, so a queued slot would never run. The direct
        // one runs on the monitor's thread; the test reads emitted only while that thread is
        // blocked or has ended, so no lock is needed.
        QObject::connect(&monitor, &StateMonitorThread::controllerStateChanged, &monitor,
                         [&](bool, CORVAN_EVENTINFO* records, int) {
                             monitor.takeReport(records);
                             emitted << QStringLiteral("state");
                         }, Qt::DirectConnection);
        monitor.start();
        ASSERT_TRUE(entered.try_acquire_for(std::chrono::seconds(5)));
        // The drive change may already have been reported when a later call blocks, so the
        // comparison is with this copy and not with an empty list.
        const QStringList emittedBeforeStop = emitted;
        // The stop must come before the release; otherwise the monitor could start another
        // operation first.
        monitor.requestStop();
        released.release();
        ASSERT_TRUE(monitor.wait(5000));
        // The hook refers to the semaphores of this round and must be removed before they go out
        // of scope.
        lib.setOnCall(nullptr);
        EXPECT_EQ(emitted, emittedBeforeStop);
        EXPECT_EQ(lib.calls().last(), last);  // no further operation
        EXPECT_EQ(g_RaidAPI.isMonitorBusy(), 0);
        lib.clearCalls();
    }
}

TEST_F(MonitorTest, QueuedReportsReachTheReceiver) {
    lib.hardwareChanges = {true};
    lib.pendingEvents[0] = {ScriptedEvents{0, -2, {event(14, 0, 0, 2)}}};
    NotingMonitor monitor;
    QObject receiver;
    QStringList received;
    QEventLoop loop;
    // The receiver lives on the test's thread and the signal comes from the monitor's, so Qt
    // queues the call and loop.exec runs it here. Each line holds success, record count and first
    // event type: 1:1:20 for the drive change, then 1:1:14 for the event.
    QObject::connect(&monitor, &StateMonitorThread::controllerStateChanged, &receiver,
                     [&](bool ok, CORVAN_EVENTINFO* records, int count) {
                         const auto report = monitor.takeReport(records);
                         ASSERT_TRUE(report);
                         received << QStringLiteral("%1:%2:%3").arg(ok).arg(count).arg(report[0].events[0].type);
                         // The second report is the last one scripted. Without the quit, loop.exec
                         // would not return.
                         if (received.size() == 2) {
                             monitor.requestStop();
                             loop.quit();
                         }
                     });
    monitor.start();
    loop.exec();
    ASSERT_TRUE(monitor.wait(5000));
    EXPECT_EQ(received, (QStringList{"1:1:20", "1:1:14"}));
    EXPECT_EQ(monitor.outstandingReports(), 0);
}

// --- ConfigureRaidThread ------------------------------------------------------------

TEST_F(MonitorTest, ConfigureThreadRunsOneRequest) {
    struct Case {
        int32_t operation;
        int32_t mode;
        const char* signal;
    };
    // Operations 1 and 2 answer with the basic signal, 3 and 4 with the advanced one. Within each
    // pair the first writes with mode 1 and the second with mode 2.
    const Case cases[] = {{1, 1, "basic"}, {2, 2, "basic"}, {3, 1, "advanced"}, {4, 2, "advanced"}};
    RAID_SETUP requests[7] = {};
    // The level serves as the record's number, so the check on index 4 shows that the list arrives
    // in order.
    for (int i = 0; i < 7; ++i)
        requests[i].level = static_cast<uint8_t>(i);
    std::memcpy(requests[0].password, "secret12", 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        g_RaidAPI.setConfiguring(0);
        lib.clearCalls();
        ConfigureRaidThread thread;
        QStringList finished;
        // The slot runs on the worker thread. The list is read after wait has returned, so the two
        // threads do not touch it together.
        QObject::connect(&thread, &ConfigureRaidThread::UpdateFinishForBasicConfigure, &thread,
                         [&](bool ok, int operation) { finished << QStringLiteral("basic(%1,%2)").arg(ok).arg(operation); },
                         Qt::DirectConnection);
        QObject::connect(&thread, &ConfigureRaidThread::UpdateFinishForAdvancedConfigure, &thread,
                         [&](bool ok, int operation) {
                             finished << QStringLiteral("advanced(%1,%2)").arg(ok).arg(operation);
                         }, Qt::DirectConnection);
        thread.setParams(1, requests, 7, nullptr, 3, c.operation);
        thread.start();
        ASSERT_TRUE(thread.wait(5000));
        // Seven records are handed in and five reach the library, the most it is given. The second
        // list is null, so its count of 3 becomes 0.
        EXPECT_EQ(lib.calls(), QStringList{QStringLiteral("WriteRaidConfig(1,5,0,null,%1)").arg(c.mode)});
        ASSERT_EQ(lib.configuredList1.size(), 5u);
        EXPECT_EQ(lib.configuredList1[4].level, 4);
        EXPECT_EQ(finished, QStringList{QStringLiteral("%1(1,%2)").arg(c.signal).arg(c.operation)});
        EXPECT_EQ(g_RaidAPI.isConfiguring(), 1);  // the configuration page clears it
    }
}

TEST_F(MonitorTest, ConfigureThreadPassesTheSecondListOnlyWhenItHasRecords) {
    RAID_SETUP list1[1] = {}, list2[2] = {};
    ConfigureRaidThread thread;
    thread.setParams(0, list1, 1, list2, 2, 1);
    thread.start();
    ASSERT_TRUE(thread.wait(5000));
    // A finished QThread can be started again with new parameters. The count of 0 turns the second
    // list into null although a pointer was given.
    thread.setParams(0, list1, 1, list2, 0, 1);
    thread.start();
    ASSERT_TRUE(thread.wait(5000));
    EXPECT_EQ(lib.calls(),
              (QStringList{"WriteRaidConfig(0,1,2,list2,1)", "WriteRaidConfig(0,1,0,null,1)"}));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs an application object before an event loop can run, so it is created ahead of the
    // tests and lives until they end.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
