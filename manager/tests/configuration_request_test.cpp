// A configuration request from the configuration page through the
// configure thread to the emulated controller and back to the page.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

#include "configurationpage.h"
#include "eventlogpage.h"
#include "mainwindow.h"
#include "pagedialogs.h"
#include "setupdialog.h"
#include "shapedbutton.h"
#include "shell_test_support.h"

namespace {

// Controller 0 with the Stripe "Scratch" (password "abc") over two disks
// without backup support.
emu::DriveSet scratchStripe()
{
    emu::DriveSet set;
    set.addPlainDisk(disk("SYSTEM DISK", "SYS0001"));
    const int c = set.addController();
    set.plugDisk(c, 0, disk("DISK-A", "S1"));
    set.plugDisk(c, 1, disk("DISK-B", "S2"));
    emu::RaidSpec stripe = emu::RaidSpec::onPorts(corvan::kLevelStripe, {0, 1});
    stripe.name = "Scratch";
    stripe.serial = "R7";
    stripe.password = "abc";
    set.createRaid(c, stripe);
    return set;
}

// The demo's set: a system disk, controller 0 with the Mirror "Data" of two
// disks that support backup (not a backup Mirror), and a plain disk.
emu::DriveSet demoSet()
{
    emu::DriveSet set;
    set.addPlainDisk(disk("SYSTEM DISK", "SYS0001"));
    const int c = set.addController();
    for (const auto& [port, serial] : {std::pair{0, "9VMQ1A2B"}, std::pair{1, "9VMQ3C4D"}}) {
        emu::DiskSpec member = disk("ST3500418AS", serial);
        member.backupSupport = true;
        set.plugDisk(c, port, member);
    }
    emu::RaidSpec mirror = emu::RaidSpec::onPorts(corvan::kLevelMirror, {0, 1});
    mirror.name = "Data";
    set.createRaid(c, mirror);
    set.addPlainDisk(disk("WDC WD10EZEX", "WD-WCC3F1234"));
    return set;
}

// The texts of one row of a table; an empty list when there is no such row.
QStringList rowTexts(const QTableWidget* table, int row)
{
    QStringList texts;
    for (int c = 0; row >= 0 && row < table->rowCount() && c < table->columnCount(); ++c)
        texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return texts;
}

QStringList lastLogRow(const OstrelRaidMgrDlg& window)
{
    const QTableWidget* table = window.findChild<EventLogPage*>()->logTable();
    return rowTexts(table, table->rowCount() - 1).mid(1);  // source, time, level, message
}

QStringList loggedMessages(const OstrelRaidMgrDlg& window)
{
    const QTableWidget* table = window.findChild<EventLogPage*>()->logTable();
    QStringList messages;
    for (int row = 0; row < table->rowCount(); ++row)
        messages << rowTexts(table, row).value(4);
    return messages;
}

class ConfigurationRequest : public ModelOverEmulator
{
protected:
    void SetUp() override
    {
        ModelOverEmulator::SetUp();
        PageDialogs::setBoxHandler([this](const PageDialogs::Box& box) {
            boxes.push_back(box);
            return QMessageBox::Yes;
        });
    }
    void TearDown() override
    {
        PageDialogs::setBoxHandler({});
        PageDialogs::setDialogHandler({});
        ModelOverEmulator::TearDown();
    }

    // Chooses a mode as the button's press and release do.
    static void choose(ConfigurationPage& page, int id)
    {
        page.modeButton(id)->setPressed(true);
        page.slotCheckButtonPressed(id);
        Q_EMIT page.modeButton(id)->clicked();
    }

    // Changes the faults of every drive that the controller presents.
    void changeControllerDriveFaults(const std::function<void(emu::DriveFaults&)>& change)
    {
        backend->modify([&](emu::DriveSet& set) {
            for (int number = 0; number < corvan::kMaxDrives; ++number)
                if (set.drive(number).kind == emu::DriveKind::Presented) {
                    emu::DriveFaults faults = set.drive(number).faults;
                    change(faults);
                    set.setFaults(number, faults);
                }
        });
    }

    // From now on every write to the controller's drives fails, so that a
    // request never reaches the controller.
    void failEveryWrite()
    {
        changeControllerDriveFaults([](emu::DriveFaults& faults) { faults.writeFails = true; });
    }

    // The controller loses the next configuration block written to any of
    // its drives: it changes nothing and does not answer.
    void dropNextConfiguration()
    {
        changeControllerDriveFaults([](emu::DriveFaults& faults) { faults.dropNextConfiguration = true; });
    }

    // Answers the password dialog with `password`.
    static void typePassword(const QString& password)
    {
        PageDialogs::setDialogHandler([password](QDialog& dialog) {
            auto& setup = static_cast<SetupDialog&>(dialog);
            setup.fieldEdit(0)->setText(password);
            setup.slotOK();
        });
    }

    // Waits until the page's worker has ended and its signal was handled.
    static bool workerDone(ConfigurationPage& page)
    {
        const bool ended = QTest::qWaitFor([&] { return page.worker().isFinished(); }, 5000);
        QCoreApplication::processEvents();
        return ended;
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const PageDialogs::Box& box : boxes)
            texts << box.text;
        return texts;
    }

    std::vector<PageDialogs::Box> boxes;
};

// A request that does not reach the controller (the deletion of the
// Mirror): the user is told, the log and its page say so, and the page can
// be used again at once.
TEST_F(ConfigurationRequest, ARefusedRequestIsToldAndLeavesThePageUsable)
{
    install(mirrorSet());
    OstrelRaidMgrDlg window(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
    auto* page = window.findChild<ConfigurationPage*>();
    ASSERT_NE(page, nullptr);
    choose(*page, ConfigurationPage::NormalMode);
    ASSERT_EQ(page->mode(), ConfigurationPage::NormalMode);
    failEveryWrite();
    page->slotConfigureRaid();
    ASSERT_EQ(boxes.size(), 1u);  // the confirmation
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2; }, 5000));

    const PageDialogs::Box& told = boxes.back();
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_EQ(told.title, QStringLiteral("Ferrant Manager Configuration"));
    EXPECT_EQ(told.text, QStringLiteral("The configuration could not be completed."));
    EXPECT_EQ(g_RaidAPI.isConfiguring(), 0);
    EXPECT_EQ(page->mode(), ConfigurationPage::NoMode);
    for (int id = ConfigurationPage::StripeMode; id <= ConfigurationPage::NormalMode; ++id)
        EXPECT_TRUE(page->modeButton(id)->isEnabled()) << id;
    EXPECT_TRUE(page->passwordButton()->isEnabled());

    EXPECT_EQ(rowTexts(page->configTable(), 0).value(1), QStringLiteral("Mirror"));

    // On the event log page at once, with the controller numbered as the
    // configuration page numbers it.
    const QStringList logged = lastLogRow(window);
    ASSERT_EQ(logged.size(), 4);
    EXPECT_EQ(logged[0], QStringLiteral("Controller 1"));
    EXPECT_EQ(logged[2], QStringLiteral("Warning"));
    EXPECT_EQ(logged[3], QStringLiteral("The configuration could not be completed."));
    EXPECT_TRUE(QFile::exists(g_RaidAPI.eventLogPath()));

    // A second request is taken again instead of being refused as busy.
    choose(*page, ConfigurationPage::NormalMode);
    page->slotConfigureRaid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 4; }, 5000));
    EXPECT_EQ(boxes[2].icon, QMessageBox::Information);
}

}  // namespace

namespace {

struct UnansweredCase {
    const char* name;
    int mode;
    bool carriedOut;  // the controller carries the request out
};

class UnansweredRequest : public ConfigurationRequest, public ::testing::WithParamInterface<UnansweredCase>
{
};

// The controller sends no answer to a configuration write. A request that
// it does not carry out (a JBOD over the disks of a Stripe, whose block the
// controller loses) brings no report; two monitor cycles later the page
// reads the controller back, shows what it holds and says so. One that it
// carries out (the deletion of the Stripe) ends with the report as ever.
TEST_P(UnansweredRequest, ThePageComesBackWithinTwoMonitorCycles)
{
    const UnansweredCase& c = GetParam();
    const QString notCarriedOut = QStringLiteral("The controller did not carry out the configuration.");
    install(scratchStripe());
    OstrelRaidMgrDlg window(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
    auto* page = window.findChild<ConfigurationPage*>();
    ASSERT_NE(page, nullptr);
    if (!c.carriedOut)
        dropNextConfiguration();
    choose(*page, c.mode);
    typePassword(QStringLiteral("abc"));
    page->slotConfigureRaid();
    ASSERT_TRUE(workerDone(*page));
    ASSERT_EQ(boxes.size(), 1u);  // the confirmation
    EXPECT_FALSE(page->applyButton()->isEnabled());
    EXPECT_FALSE(page->modeButton(ConfigurationPage::StripeMode)->isEnabled());

    ASSERT_TRUE(window.monitor().runCycle());
    if (g_RaidAPI.isConfiguring())
        ASSERT_TRUE(window.monitor().runCycle());
    else
        Q_EMIT window.monitor().cycleEnded();  // nothing left to report: spare the six-second sleep
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g_RaidAPI.isConfiguring() && page->worker().isFinished(); }, 5000));
    QCoreApplication::processEvents();

    EXPECT_EQ(page->mode(), ConfigurationPage::NoMode);
    for (int id = ConfigurationPage::StripeMode; id <= ConfigurationPage::JbodMode; ++id)
        EXPECT_TRUE(page->modeButton(id)->isEnabled()) << id;
    EXPECT_EQ(page->modeButton(ConfigurationPage::NormalMode)->isEnabled(), !c.carriedOut);
    const QStringList firstRow = rowTexts(page->configTable(), 0);
    EXPECT_EQ(firstRow.value(1), c.carriedOut ? QStringLiteral("No Setup!") : QStringLiteral("Stripe"));
    EXPECT_EQ(boxTexts().contains(notCarriedOut), !c.carriedOut);
    if (!c.carriedOut) {
        EXPECT_EQ(boxes.back().icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.back().title, QStringLiteral("Ferrant Manager Configuration"));
        EXPECT_EQ(lastLogRow(window).mid(2),
                  (QStringList{QStringLiteral("Warning"), notCarriedOut}));
        EXPECT_EQ(lastLogRow(window).value(0), QStringLiteral("Controller 1"));
    } else {
        EXPECT_EQ(lastLogRow(window).value(3), QStringLiteral("Scratch (R7) is deleted."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, UnansweredRequest,
    ::testing::Values(UnansweredCase{"JbodOverAStripeLost", ConfigurationPage::JbodMode, false},
                      UnansweredCase{"StripeDeleted", ConfigurationPage::NormalMode, true}),
    [](const auto& info) { return std::string(info.param.name); });

// On the demo's set, a Stripe over the disks of the Mirror: the page sends
// no deletion for the Mirror, the controller removes it before it creates
// the Stripe, and the log tells both.
TEST_F(ConfigurationRequest, AStripeOverTheDemosMirrorReplacesIt)
{
    install(demoSet());
    const std::string mirrorSerial = backend->snapshot().controller(0).raids[0].serial;
    OstrelRaidMgrDlg window(nullptr, OstrelRaidMgrDlg::Monitor::Hold);
    auto* page = window.findChild<ConfigurationPage*>();
    ASSERT_NE(page, nullptr);
    choose(*page, ConfigurationPage::StripeMode);
    page->slotConfigureRaid();
    ASSERT_TRUE(workerDone(*page));
    ASSERT_EQ(boxes.size(), 1u);  // the confirmation

    const emu::RaidSet stripe = backend->snapshot().controller(0).raids[0];
    ASSERT_EQ(stripe.level, corvan::kLevelStripe);
    const QString deleted = QStringLiteral("Data (%1) is deleted.").arg(QString::fromStdString(mirrorSerial));
    const QString created = QStringLiteral("Stripe Set (%1) is created.").arg(QString::fromStdString(stripe.serial));
    for (int cycle = 0; cycle < 2 && !loggedMessages(window).contains(created); ++cycle) {
        ASSERT_TRUE(window.monitor().runCycle());
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g_RaidAPI.isConfiguring() && page->worker().isFinished(); }, 5000));
    QCoreApplication::processEvents();

    const QStringList logged = loggedMessages(window);
    EXPECT_TRUE(logged.contains(deleted)) << logged.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(logged.contains(created)) << logged.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rowTexts(page->configTable(), 0).value(1), QStringLiteral("Stripe"));
    EXPECT_EQ(page->configTable()->rowCount(), 1);
    EXPECT_EQ(boxes.size(), 1u) << "no warning";
}

}  // namespace
