// The monitor end to end: the model over the controller library over a
// drive set that corvan-emu changes from outside, as while the manager runs.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "corvan_wire.h"
#include "emulated_backend.h"
#include "library_state.h"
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

}  // namespace
