// A configuration request from the configuration page through the
// configure thread to the emulated controller and back to the page.
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>

#include "configurationpage.h"
#include "mainwindow.h"
#include "pagedialogs.h"
#include "shapedbutton.h"
#include "shell_test_support.h"

namespace {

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
        ModelOverEmulator::TearDown();
    }

    // Chooses a mode as the button's press and release do.
    static void choose(ConfigurationPage& page, int id)
    {
        page.modeButton(id)->setPressed(true);
        page.slotCheckButtonPressed(id);
        Q_EMIT page.modeButton(id)->clicked();
    }

    // From now on every write to the controller's drives fails, so that a
    // request never reaches the controller.
    void failEveryWrite()
    {
        backend->modify([](emu::DriveSet& set) {
            for (int number = 0; number < corvan::kMaxDrives; ++number)
                if (set.drive(number).kind == emu::DriveKind::Presented) {
                    emu::DriveFaults faults;
                    faults.writeFails = true;
                    set.setFaults(number, faults);
                }
        });
    }

    std::vector<PageDialogs::Box> boxes;
};

// A request that does not reach the controller (the deletion of the
// Mirror): the user is told, the log says so, and the page can be used
// again at once.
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
    EXPECT_EQ(told.text, QStringLiteral("The configuration failed. Nothing was changed."));
    EXPECT_EQ(g_RaidAPI.isConfiguring(), 0);
    EXPECT_EQ(page->mode(), ConfigurationPage::NoMode);
    for (int id = ConfigurationPage::StripeMode; id <= ConfigurationPage::NormalMode; ++id)
        EXPECT_TRUE(page->modeButton(id)->isEnabled()) << id;
    EXPECT_TRUE(page->passwordButton()->isEnabled());

    const QList<EventLogEntry> logged = g_RaidAPI.takePendingEvents();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].level, 1);
    EXPECT_EQ(logged[0].source, QStringLiteral("Controller 0"));
    EXPECT_EQ(logged[0].message, QStringLiteral("The configuration failed. Nothing was changed."));
    EXPECT_TRUE(QFile::exists(g_RaidAPI.eventLogPath()));

    // A second request is taken again instead of being refused as busy.
    choose(*page, ConfigurationPage::NormalMode);
    page->slotConfigureRaid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 4; }, 5000));
    EXPECT_EQ(boxes[2].icon, QMessageBox::Information);
}

}  // namespace
