#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "instance_control.h"
#include "mainwindow.h"
#include "manager_startup.h"
#include "shell_test_support.h"
#include "state_file.h"

namespace {

TEST(StartMode, OnlyTheWordMinInAnyCaseStartsHidden)
{
    const struct {
        QStringList arguments;
        bool hidden;
    } cases[] = {
        {{"manager"}, false},          {{"manager", "min"}, true},     {{"manager", "MIN"}, true},
        {{"manager", "mIn"}, true},    {{"manager", "-min"}, false},   {{"manager", "/min"}, false},
        {{"manager", "minx"}, false},  {{"manager", "x", "min"}, false}, {{"manager", "min", "x"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startsHidden(c.arguments), c.hidden) << c.arguments.join(' ').toStdString();
    }
}

// Another manager holds the lock.
class TakenInstance : public InstanceControl
{
public:
    bool acquire(const char* name) override
    {
        asked = name;
        return false;
    }
    void release() override { ++releases; }
    void activateRunning(const char* title) override { activated = title; }
    std::unique_ptr<void, void (*)(void*)> listen(const char*, std::function<void()>) override
    {
        return {nullptr, [](void*) {}};
    }
    void publishTaskbar(bool) override {}

    std::string asked, activated;
    int releases = 0;
};

TEST(SecondStart, HandsOverToTheRunningManagerAndTouchesNothing)
{
    const QString stamp = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Ostrel.cfg"));
    QFile::remove(stamp);
    TakenInstance taken;
    setInstanceControl(&taken);
    const int code = runManager({QStringLiteral("manager")});
    setInstanceControl(nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(taken.asked, "Arvo_Ferrant");
    EXPECT_EQ(taken.activated, "Ferrant Manager");
    EXPECT_FALSE(QFile::exists(stamp));
}

// The real program on an emulated drive set, ended as the system ends it.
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
