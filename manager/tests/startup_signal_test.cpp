// The real program on an emulated drive set, ended by a termination signal
// as a Linux session ends it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "library_state.h"
#include "manager_startup.h"
#include "quit_on_signal.h"
#include "shell_test_support.h"
#include "signal_disposition.h"
#include "state_file.h"

namespace {

// The manager's start in this process, with a termination signal in the
// first reply wait of its scan (drive 0, the system disk; the controller is
// on drive 1). Tells what came of it and ends the process.
[[noreturn]] void startAndSignalDuringTheScan()
{
    int code = 0;
    int controllersFound = 0;
    {
        // Its own scope: std::exit skips the destructors that remove the folders.
        QTemporaryDir state;
        emu::StateDirectory(state.path().toStdString()).save(mirrorSet());
        QTemporaryDir session;
        QFile::setPermissions(session.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("CORVAN_EMULATOR", state.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
        quitOnTerminationSignal();
        corvan::SetSleepHook([](unsigned) {
            static bool signalled = false;
            if (!std::exchange(signalled, true)) {
                std::raise(SIGTERM);
            }
        });
        code = runManager({QStringLiteral("manager"), QStringLiteral("min")});
        controllersFound = g_RaidAPI.controllerCount();
    }
    std::fprintf(stderr, "exit code %d, controllers found %d\n", code, controllersFound);
    std::exit(code);
}

// The scan runs before the event loop: the signal itself has to end it.
TEST(ManagerStart, ATerminationSignalEndsTheScanAtItsNextDriveAndTheManager)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startAndSignalDuringTheScan(), ::testing::ExitedWithCode(0), "exit code 0, controllers found 0");
}

TEST(ManagerProgram, StartsOnAnEmulatedSetAndQuitsInOrder)
{
    QTemporaryDir state;
    emu::StateDirectory(state.path().toStdString()).save(mirrorSet());
    QTemporaryDir session;
    QFile::setPermissions(session.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* argument : {"", "min"}) {
        QProcess manager;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVAN_EMULATOR"), state.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.path());
        manager.setProcessEnvironment(environment);
        manager.start(QStringLiteral(MANAGER_PROGRAM),
                      *argument ? QStringList{QLatin1String(argument)} : QStringList{});
        ASSERT_TRUE(manager.waitForStarted());
        EXPECT_FALSE(manager.waitForFinished(1500)) << manager.readAllStandardError().toStdString();
        const auto pid = static_cast<pid_t>(manager.processId());
        ASSERT_TRUE(QTest::qWaitFor([pid] { return catchesSignal(pid, SIGTERM); }, 10000));
        ::kill(pid, SIGTERM);
        ASSERT_TRUE(manager.waitForFinished(5000));
        EXPECT_EQ(manager.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(manager.exitCode(), 0) << argument;
    }
}

}  // namespace
