// The real program on an emulated drive set, ended by a termination signal
// as a Linux session ends it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "shell_test_support.h"
#include "state_file.h"

namespace {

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
        ::kill(static_cast<pid_t>(manager.processId()), SIGTERM);
        ASSERT_TRUE(manager.waitForFinished(5000));
        EXPECT_EQ(manager.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(manager.exitCode(), 0) << argument;
    }
}

}  // namespace
