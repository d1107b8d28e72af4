// The monitor end to end: the model over the controller library over a
// drive set that corvan-emu changes from outside, as while the manager runs.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <cstring>

#include "corvan_wire.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "queries.h"
#include "monitor_test_support.h"

namespace {

void NoSleep(unsigned) {}

class EmulatedMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        emu({"init"});
        emu({"add-controller"});
        emu({"add-controller"});
        emu({"plug", "0", "0", "--serial", "FIRST0"});
        emu({"plug", "1", "0", "--serial", "SECOND0"});
        corvan::ResetLibraryState();
        corvan::SetSleepHook(NoSleep);
        backend = std::make_unique<emu::EmulatedBackend>(std::filesystem::path(dir.path().toStdString()));
        corvan::SetDriveBackend(backend.get());
        g_RaidAPI.setLibrary(CorvanLibrary());
        g_RaidAPI.setShowAtStart(1);
        g_RaidAPI.setConfiguring(0);
        g_RaidAPI.setCommandSignature(corvan::wire::kSignatureWord);
        ASSERT_EQ(g_RaidAPI.enumerateControllers(), 2);
    }
    void TearDown() override {
        corvan::SetDriveBackend(nullptr);
        corvan::SetSleepHook(nullptr);
    }

    void emu(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral(CORVAN_EMU_PATH), QStringList{dir.path()} + arguments);
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // The port of the controller records that holds the disk with `serial`.
    static bool recordsHoldDisk(const char* serial) {
        CONTROLLER_RECORD records[4];
        const int count = g_RaidAPI.copyRecords(records);
        for (int c = 0; c < count; ++c) {
            for (const DISK_PORT& port : records[c].info.ports) {
                QString text;
                COstrelRaidAPI::swappedString(port.serial, text, sizeof port.serial);
                if (port.state == corvan::kPortSingleDisk && text == QLatin1String(serial))
                    return true;
            }
        }
        return false;
    }

    QTemporaryDir dir;
    std::unique_ptr<emu::EmulatedBackend> backend;
};

TEST_F(EmulatedMonitorTest, APluggedDiskIsReportedWithinOneCycle) {
    NotingMonitor monitor;
    SignalLog log;
    log.attach(monitor);
    ASSERT_TRUE(monitor.runCycle());
    EXPECT_TRUE(log.lines.isEmpty());  // nothing changed yet

    emu({"plug", "0", "1", "--serial", "NEWDISK"});
    ASSERT_TRUE(monitor.runCycle());
    // The new drive gives a controller-set report; the controller's own
    // event flags then give the plugged disk in the same cycle.
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("state(1,1,[20])"), QStringLiteral("state(1,1,[14])")}));
    EXPECT_TRUE(recordsHoldDisk("NEWDISK"));
    EXPECT_EQ(g_RaidAPI.controllerCount(), 2);
}

TEST_F(EmulatedMonitorTest, TheLastControllerGoneIsReportedAsNotOk) {
    emu({"unplug", "0", "0"});
    emu({"unplug", "1", "0"});
    NotingMonitor monitor;
    SignalLog log;
    log.attach(monitor);
    ASSERT_TRUE(monitor.runCycle());
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("state(0,1,[20])")});
    EXPECT_EQ(g_RaidAPI.controllerCount(), 0);
}

TEST_F(EmulatedMonitorTest, TheConfigureThreadCreatesAMirrorOnTheController) {
    emu({"plug", "0", "1", "--serial", "FIRST1"});
    ASSERT_EQ(g_RaidAPI.enumerateControllers(), 2);
    CONTROLLER_RECORD records[4];
    ASSERT_EQ(g_RaidAPI.copyRecords(records), 2);
    const int controller = records[0].info.ports[1].state != 0 ? 0 : 1;
    RAID_SETUP mirror{};
    ASSERT_TRUE(g_RaidAPI.planRaid(records[controller].info, corvan::kLevelMirror, &mirror, 0));

    ConfigureRaidThread thread;
    bool finished = false, succeeded = false;
    int finishedOperation = 0;
    QEventLoop loop;
    QObject::connect(&thread, &ConfigureRaidThread::UpdateFinishForBasicConfigure, &loop, [&](bool ok, int op) {
        finished = true;
        succeeded = ok;
        finishedOperation = op;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    thread.setParams(static_cast<uint8_t>(controller), &mirror, 1, nullptr, 0, ConfigureRaidThread::Create);
    thread.start();
    loop.exec();
    thread.wait();

    ASSERT_TRUE(finished);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(finishedOperation, ConfigureRaidThread::Create);
    // The controller now presents the set: a new scan finds it.
    ASSERT_EQ(g_RaidAPI.enumerateControllers(), 2);
    ASSERT_EQ(g_RaidAPI.copyRecords(records), 2);
    int raids = 0;
    for (int c = 0; c < 2; ++c) raids += corvan::CountRaids(&records[c].info, nullptr);
    EXPECT_EQ(raids, 1);
}

// Passes the drives on, and asks the monitor to stop when the drive
// numbered `stopAt` in order of opening opens: a close request in the
// middle of a scan.
class StopOnOpen : public corvan::DriveBackend {
public:
    StopOnOpen(corvan::DriveBackend& inner, StateMonitorThread& monitor, int stopAt)
        : inner_(inner), monitor_(monitor), stopAt_(stopAt) {}
    std::unique_ptr<corvan::OpenDrive> open(int number) override { return counted(inner_.open(number)); }
    std::unique_ptr<corvan::OpenDrive> openPath(const std::string& path) override {
        return counted(inner_.openPath(path));
    }
    std::string devicePath(int number) const override { return inner_.devicePath(number); }

private:
    std::unique_ptr<corvan::OpenDrive> counted(std::unique_ptr<corvan::OpenDrive> drive) {
        if (drive && ++opens_ == stopAt_)
            monitor_.requestStop();
        return drive;
    }
    corvan::DriveBackend& inner_;
    StateMonitorThread& monitor_;
    int stopAt_;
    int opens_ = 0;
};

TEST_F(EmulatedMonitorTest, AScanCutShortByAStopLeavesTheRecordsAsTheyWere) {
    emu({"plug", "0", "1", "--serial", "NEWDISK"});  // a third drive: the next cycle scans
    CONTROLLER_RECORD before[4];
    ASSERT_EQ(g_RaidAPI.copyRecords(before), 2);
    NotingMonitor monitor;
    SignalLog log;
    log.attach(monitor);
    // The change detection opens the four drives (the system disk, the
    // controllers' and the new one) twice (1-8); the scan's first pass opens
    // them again from 9.
    StopOnOpen stopping(*backend, monitor, 10);
    corvan::SetDriveBackend(&stopping);

    EXPECT_FALSE(monitor.runCycle());
    EXPECT_TRUE(log.lines.isEmpty());
    CONTROLLER_RECORD after[4];
    ASSERT_EQ(g_RaidAPI.copyRecords(after), 2);
    EXPECT_EQ(std::memcmp(after, before, sizeof before), 0);
    EXPECT_TRUE(monitor.wait(5000));
    EXPECT_FALSE(corvan::LibraryStopRequested());  // withdrawn once the monitor ended

    // The next monitor's scan finds what the stopped one did not.
    corvan::SetDriveBackend(backend.get());
    NotingMonitor next;
    ASSERT_TRUE(next.runCycle());
    EXPECT_TRUE(recordsHoldDisk("NEWDISK"));
}

}  // namespace
