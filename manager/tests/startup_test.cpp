/*
 * Checks which arguments start the manager hidden and what a second start does. For the second
 * start a fake InstanceControl refuses the lock and notes what it is asked, so runManager has to
 * end with code 1, hand over to the running manager and leave the configuration file uncreated.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "instance_control.h"
#include "mainwindow.h"
#include "manager_startup.h"
#include "shell_test_support.h"

namespace {

TEST(StartMode, OnlyTheWordMinInAnyCaseStartsHidden)
{
    // The word counts only directly after the program's name: "x", "min" starts visible, "min",
    // "x" starts hidden.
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
        // unique_ptr does not call its deleter for a null pointer, so the empty lambda only
        // satisfies the type.
        return {nullptr, [](void*) {}};
    }
    void publishTaskbar(bool) override {}

    std::string asked, activated;
    int releases = 0;
};

TEST(SecondStart, HandsOverToTheRunningManagerAndTouchesNothing)
{
    const QString stamp = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Ostrel.cfg"));
    // A copy left from an earlier run would fail the last check.
    QFile::remove(stamp);
    TakenInstance taken;
    setInstanceControl(&taken);
    const int code = runManager({QStringLiteral("manager")});
    // The fake is a local object, so it is withdrawn before it goes out of scope.
    setInstanceControl(nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(taken.asked, "Arvo_Ferrant");
    EXPECT_EQ(taken.activated, "Ferrant Manager");
    EXPECT_FALSE(QFile::exists(stamp));
}

}  // namespace
