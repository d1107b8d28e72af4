// The configuration page: selector, mode buttons, table and status chart,
// the refusals of a request, the requests it hands to its thread, and the
// password dialog with the password change.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include "configurationpage.h"
#include "diskchart.h"
#include "page_fixture.h"
#include "setupdialog.h"
#include "shapedbutton.h"
#include "status_text_tables.h"

namespace {

using pagetest::key;

// Each test that needs a controller first describes it with disk() and raid(), then calls load()
// with the number of controllers, and only then makes the page. Message boxes collect in the
// fixture, so tests read them by index or take the last one.
class ConfigurationPageTest : public pagetest::PageFixture {
protected:
    std::unique_ptr<ConfigurationPage> makePage(uint8_t controller = 0)
    {
        return std::make_unique<ConfigurationPage>(&background, controller);
    }

    // Equal capacities by default; a test passes different ones when it wants space left over on
    // the larger disk.
    void twoFreeDisks(uint32_t cap0 = 3200, uint32_t cap1 = 3200)
    {
        disk(0, cap0, "DISK A");
        disk(1, cap1, "DISK B");
    }

    // Chooses a mode as the button's press and release do.
    static void choose(ConfigurationPage& page, int id)
    {
        // No mouse event is sent, so the pressed look, the page's slot and the clicked signal are
        // driven one after the other by hand.
        page.modeButton(id)->setPressed(true);
        page.slotCheckButtonPressed(id);
        Q_EMIT page.modeButton(id)->clicked();
    }

    // Types into the password dialog and presses OK.
    void typePasswords(QStringList texts)
    {
        // The handler runs later, when the page opens its dialog, so it holds its own copy of the
        // texts. It stays installed until another one replaces it.
        PageDialogs::setDialogHandler([texts](QDialog& dialog) {
            // The cast is unchecked: install this handler only where the next dialog is a
            // SetupDialog, and pass at most kFieldCount texts.
            auto& setup = static_cast<SetupDialog&>(dialog);
            for (int i = 0; i < texts.size(); ++i)
                setup.fieldEdit(i)->setText(texts[i]);
            setup.slotOK();
        });
    }

    // The request runs on the page's thread, so what the library recorded may be read only after
    // this wait. Waiting does not run the event loop; a test that needs queued results must
    // process events itself.
    void finishRequest(ConfigurationPage& page) { page.worker().wait(); }

    // Chooses a mode, presses Apply, confirms and waits for the request.
    void applyConfirmed(ConfigurationPage& page, int id)
    {
        choose(page, id);
        // Must be set before the slot runs, because the confirmation is answered inside that call.
        answer = QMessageBox::Yes;
        page.slotConfigureRaid();
        finishRequest(page);
    }

    // Disks of 4000 units on ports 2 and 3 holding a Stripe in their second
    // memberships (slot 0, members in port order 3, 2) and a backup Mirror
    // of 1000 units in their first (slot 1).
    RAID_PORT& stripeBesideBackupMirror()
    {
        disk(2, 4000);
        disk(3, 4000);
        auto& stripe = raid(0, corvan::kLevelStripe, {3, 2}, 1500, "S");
        // Two members of 1500 units each give the Stripe 3000.
        stripe.size = 3000;
        for (int j = 0; j < 2; ++j) {
            stripe.members[j].membershipSlot = 1;
            // Both offsets lie at or beyond the Mirror's 1000 units, and they differ (1000 on port
            // 3, 1100 on port 2) so that swapped members would show up in a carried record.
            stripe.members[j].offset = 1000 + 100 * j;
        }
        raid(1, corvan::kLevelMirror, {2, 3}, 1000, "B").backup = 1;
        // Returned by reference so that a test can still change the Stripe, for example give it a
        // password, before load().
        return stripe;
    }
};

// The two-member record of a backup Mirror whose data is kept.
void expectKeptMirror(const RAID_SETUP& record, int32_t capacity)
{
    EXPECT_EQ(record.level, corvan::kLevelMirror);
    EXPECT_EQ(record.keepData, 1);
    EXPECT_EQ(int32_t{record.capacity}, capacity);
    EXPECT_EQ(record.memberCount, 2);
}

// One controller is shown as a plain label, several as a combo box. A choice in the combo box is
// announced to the other pages, while a selection that comes from them is followed silently.
TEST_F(ConfigurationPageTest, SelectorFollowsTheControllerCount)
{
    twoFreeDisks();
    load(1);
    auto one = makePage();
    // The page is never shown on screen; isVisibleTo tells whether the widget would appear if its
    // page did.
    EXPECT_TRUE(one->controllerLabel()->isVisibleTo(one.get()));
    EXPECT_EQ(one->controllerLabel()->text(), "Controller 1");

    // Controllers 1 and 2 become copies of controller 0, so only their index tells them apart.
    library.infos[2] = library.infos[1] = info();
    load(3);
    auto three = makePage(0);
    ASSERT_TRUE(three->controllerCombo()->isVisibleTo(three.get()));
    EXPECT_EQ(three->controllerCombo()->count(), 3);
    EXPECT_EQ(three->controllerCombo()->itemText(2), "Controller 3");
    QSignalSpy changed(three.get(), &ConfigurationPage::ControllerChanged);
    three->controllerCombo()->setCurrentIndex(1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toByteArray(), key(1, 1));
    EXPECT_EQ(three->controller(), 1);

    three->slotUpdateSelectedInfo(key(2, 1, 0));  // the controller shown: nothing happens
    // The second argument of key() is the controller, so this selects controller 2 and moves the
    // combo box from index 1 to 2.
    three->slotUpdateSelectedInfo(key(1, 2));
    EXPECT_EQ(three->controller(), 2);
    EXPECT_EQ(three->controllerCombo()->currentIndex(), 2);
    // The count is still the 1 from the choice made in the combo box. A second signal here would
    // send the selection back to the pages it came from.
    EXPECT_EQ(changed.count(), 1);  // not echoed
}

// A single free disk allows none of the four modes, and without a RAID set there is no password to
// change.
TEST_F(ConfigurationPageTest, ButtonsFollowDisksAndRaidSets)
{
    disk(0, 3200);
    load(1);
    auto page = makePage();
    for (int id = 1; id <= 4; ++id)
        EXPECT_FALSE(page->modeButton(id)->isEnabled()) << id;
    EXPECT_FALSE(page->passwordButton()->isEnabled());
    EXPECT_EQ(page->configTable()->item(0, 1)->text(), "No Setup!");

    load(0);
    auto none = makePage();
    EXPECT_EQ(none->controllerLabel()->text(), "No Controller");
    EXPECT_EQ(none->helpLabel()->text(), "No disk connected!");
    screenshot(*none, "configuration_page_no_controller");
}

TEST_F(ConfigurationPageTest, TableListsTheCurrentSets)
{
    for (int p = 0; p < 4; ++p)
        disk(p, 3200);
    // A Mirror over four disks is listed as RAID 10, with its members named by port.
    raid(0, corvan::kLevelMirror, {0, 1, 2, 3}, 640, "TEN");
    load(1);
    auto page = makePage();
    ASSERT_EQ(page->configTable()->rowCount(), 1);
    EXPECT_EQ(page->configTable()->item(0, 1)->text(), "RAID 10");
    EXPECT_EQ(page->configTable()->item(0, 3)->text(), "D0, D1, D2, D3");
    EXPECT_TRUE(page->passwordButton()->isEnabled());
    EXPECT_TRUE(page->modeButton(4)->isEnabled());
}

// The chart is checked with no mode chosen and again with a planned Mirror, after which Cancel
// drops the plan.
TEST_F(ConfigurationPageTest, StatusChartShowsCurrentPlannedAndNormalViews)
{
    twoFreeDisks(3200, 4000);
    load(1);
    auto page = makePage();
    EXPECT_EQ(page->chartCell(0, 0)->geometry(), QRect(180, 260, 100, 40));
    // A row is 40 high with a gap of 5, so row 1 starts at 260 + 45 = 305; column 1 starts 5
    // pixels after the 100 wide first column, at 180 + 105 = 285.
    EXPECT_EQ(page->chartCell(1, 1)->geometry(), QRect(285, 305, 294, 40));
    // The capacities count 32 units to the GB: 4000 / 32 = 125.
    EXPECT_EQ(page->chartCell(1, 1)->text(), "Unused\n125.00 GB");

    choose(*page, ConfigurationPage::MirrorMode);
    EXPECT_EQ(page->mode(), ConfigurationPage::MirrorMode);
    EXPECT_TRUE(page->applyButton()->isEnabled());
    EXPECT_FALSE(page->passwordButton()->isEnabled());
    EXPECT_TRUE(page->chartCell(0, 1)->text().startsWith("New Volume\n(M0)"));
    EXPECT_TRUE(page->chartCell(1, 1)->text().startsWith("New Volume\n(M1)"));
    // The smaller disk limits the Mirror to 3200 units, which leaves 800 of the 4000 on port 1.
    EXPECT_TRUE(page->chartCell(1, 2)->isVisibleTo(page.get()));  // the larger disk keeps a rest
    // Blue marks a row that is planned and not yet on the controller.
    EXPECT_EQ(page->configTable()->item(0, 1)->foreground().color(), QColor(Qt::blue));
    screenshot(*page, "configuration_page_mirror");

    page->slotCancel();
    EXPECT_EQ(page->mode(), ConfigurationPage::NoMode);
    EXPECT_FALSE(page->applyButton()->isEnabled());
}

// Four attempts on the same page stop at four different points: no mode chosen, a configuration
// already running, a disk that matches the system's signature, and the user's No. The boxes are
// read together at the end, so their order is the order of the attempts.
TEST_F(ConfigurationPageTest, RefusalsComeBeforeAnyRequest)
{
    twoFreeDisks();
    load(1);
    auto page = makePage();
    page->slotConfigureRaid();
    choose(*page, ConfigurationPage::StripeMode);
    g_RaidAPI.setConfiguring(1);
    page->slotConfigureRaid();
    // Without this reset the next attempts would stop at the busy refusal again.
    g_RaidAPI.setConfiguring(0);

    corvan::DISK_MBR_ENTRY mbr = {};
    mbr.port = 1;
    mbr.flags = 1;
    // Offset 440 of a master boot record holds the 4-byte disk signature. Giving the disk on port
    // 1 the library's signature brings up the operating system message.
    std::memcpy(mbr.firstImage + 440, library.signature, 4);
    library.mbrs = {mbr};
    page->slotConfigureRaid();

    // With the matching record gone, the last attempt gets as far as the confirmation.
    library.mbrs.clear();
    answer = QMessageBox::No;
    page->slotConfigureRaid();

    const QStringList texts = boxTexts();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "No button is selected. Fail to apply the configuration!");
    EXPECT_EQ(texts[1].count("Ferrant Manager"), 2);
    EXPECT_TRUE(texts[2].startsWith("Mode change might damage the operating system"));
    EXPECT_EQ(texts[3], StatusTextTables::ConfirmTexts[1]);
    // No is the default, so pressing Enter by mistake does not start the request.
    EXPECT_EQ(boxes[3].defaultButton, QMessageBox::No);
    EXPECT_EQ(boxes[0].title, "Ferrant Manager Configuration");
    // This is the very call that the same mode and disks produce once the user confirms, as the
    // next test shows.
    EXPECT_FALSE(library.calls().contains("WriteRaidConfig(0,1,0,null,1)"));
}

TEST_F(ConfigurationPageTest, StripeOnFreeDisksSendsOneRecord)
{
    twoFreeDisks();
    load(1);
    auto page = makePage();
    applyConfirmed(*page, ConfigurationPage::StripeMode);
    // There is no other set to take along, so the second list is null and its count 0.
    EXPECT_TRUE(library.calls().contains("WriteRaidConfig(0,1,0,null,1)"));
    ASSERT_EQ(library.configuredList1.size(), 1u);
    EXPECT_EQ(library.configuredList1[0].level, corvan::kLevelStripe);
    EXPECT_EQ(library.configuredList1[0].memberCount, 2);
    // The thread has finished, but the page stays locked until its data is reloaded.
    EXPECT_FALSE(page->applyButton()->isEnabled());
    EXPECT_FALSE(page->modeButton(1)->isEnabled());

    page->slotRefreshGUIData(true);  // the reload after the request ends it
    EXPECT_FALSE(g_RaidAPI.isConfiguring());
    EXPECT_EQ(page->mode(), ConfigurationPage::NoMode);
}

// Deleting a backup Mirror still sends a record: it describes the set with keepData set, and the
// Delete mode makes the request a removal.
TEST_F(ConfigurationPageTest, NormalModeDeletesABackupMirrorKeepingItsData)
{
    twoFreeDisks();
    auto& mirror = raid(0, corvan::kLevelMirror, {0, 1}, 640, "BACKUP");
    mirror.backup = 1;
    load(1);
    auto page = makePage();
    applyConfirmed(*page, ConfigurationPage::NormalMode);
    EXPECT_EQ(boxTexts().last(), StatusTextTables::ConfirmTexts[4]);
    ASSERT_EQ(library.configuredList1.size(), 1u);
    expectKeptMirror(library.configuredList1[0], 640);
    EXPECT_EQ(library.configuredMode, ConfigureRaidThread::Delete);
}

// A write that fails part-way may have changed the controller all the
// same: the page shows what the controller holds afterwards and says no
// more than that the configuration could not be completed.
TEST_F(ConfigurationPageTest, AFailedWriteShowsWhatTheControllerHolds)
{
    twoFreeDisks();
    raid(0, corvan::kLevelMirror, {0, 1}, 640, "M");
    load(1);
    auto page = makePage();
    // Changed only after the page was built, so the page still knows the Mirror and can ask for
    // its deletion. The empty table afterwards proves that it read the controller again.
    info() = {};  // the controller as the failed write left it: the Mirror gone
    // The reset above removed the disks too; they are put back as free ones, which is why Stripe
    // mode is available at the end.
    twoFreeDisks();
    library.configResult = false;
    applyConfirmed(*page, ConfigurationPage::NormalMode);
    // Delivers what the finished thread queued for the page; before this the box and the reloaded
    // table are not there yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxTexts().last(), "The configuration could not be completed.");
    EXPECT_EQ(page->configTable()->item(0, 1)->text(), "No Setup!");
    EXPECT_FALSE(page->modeButton(ConfigurationPage::NormalMode)->isEnabled());
    EXPECT_TRUE(page->modeButton(ConfigurationPage::StripeMode)->isEnabled());
}

TEST_F(ConfigurationPageTest, NormalModeWithoutMemberDisksDetectsNoRaid)
{
    twoFreeDisks();
    raid(0, corvan::kLevelMirror, {0, 1}, 640, "GONE");
    // Has to follow raid(), so that the set's record remains while its ports say single disk.
    for (int p = 0; p < 2; ++p)
        info().ports[p].state = corvan::kPortSingleDisk;  // the set's disks are no longer its members
    load(1);
    auto page = makePage();
    applyConfirmed(*page, ConfigurationPage::NormalMode);
    EXPECT_EQ(boxTexts().last(), "Detect no RAID!");
    EXPECT_TRUE(library.calls().filter("WriteRaidConfig").isEmpty());
    // No request was started, so the page is not locked and the mode stays chosen.
    EXPECT_TRUE(page->applyButton()->isEnabled());
}

// The whole record as the library receives it, readable when it differs.
std::string recordBytes(const RAID_SETUP& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record).toHex(' ').toStdString();
}

// Keeping the source disk's data is the case where a non-backup set is carried along: the new
// Mirror goes into the first list and the existing Stripe, with its place on the disks, into the
// second.
TEST_F(ConfigurationPageTest, BackupMirrorKeepsPortZeroDataAndCarriesTheOtherSetsAlong)
{
    twoFreeDisks();
    info().ports[0].remainingSectors = 0x1234;  // the source disk's sectors beyond its whole units
    // Differs from port 0, so a record that took the remainder from the wrong disk would fail the
    // comparison.
    info().ports[1].remainingSectors = 0x2345;
    // The Stripe is listed first; the kept source leaves the backup Mirror out.
    std::memcpy(stripeBesideBackupMirror().password, "pw", 2);
    library.raidCapacity = 3200;
    load(1);
    auto page = makePage();
    // Two sets exist and so two passwords are asked for: "pw" belongs to the Stripe, and the empty
    // one to the backup Mirror, which has none.
    typePasswords({"pw", ""});
    applyConfirmed(*page, ConfigurationPage::MirrorMode);
    EXPECT_EQ(boxTexts().last(), StatusTextTables::ConfirmTexts[2]);  // the text of a Mirror that keeps the source
    EXPECT_TRUE(library.calls().contains("WriteRaidConfig(0,1,1,list2,1)"));

    // The comparison covers all bytes of the record, so the expected one starts zeroed and names
    // only what differs from zero. ports[0] is left out because the source is port 0.
    RAID_SETUP created = {};
    created.level = corvan::kLevelMirror;
    created.keepData = 1;
    created.capacity = 3200;
    created.remainingSectors = 0x1234;
    created.memberCount = 2;
    created.ports[1] = 1;
    created.sizes[0] = created.sizes[1] = 3200;  // the whole source disk
    std::memcpy(created.password, "pw", 2);
    ASSERT_EQ(library.configuredList1.size(), 1u);
    EXPECT_EQ(recordBytes(library.configuredList1[0]), recordBytes(created));

    // The fields left at zero are checked as well: the carried Stripe has keepData 0 and no
    // password, although the set itself was given "pw".
    RAID_SETUP carried = {};
    carried.level = corvan::kLevelStripe;
    carried.capacity = 3000;
    carried.memberCount = 2;
    // The members keep their recorded order 3, 2, and sizes, slots and offsets follow the same
    // index.
    carried.ports[0] = 3;
    carried.ports[1] = 2;
    carried.sizes[0] = carried.sizes[1] = 1500;
    carried.membershipSlots[0] = carried.membershipSlots[1] = 1;
    carried.offsets[0] = 1000;
    carried.offsets[1] = 1100;
    ASSERT_EQ(library.configuredList2.size(), 1u);
    EXPECT_EQ(recordBytes(library.configuredList2[0]), recordBytes(carried));
}

// Any other creation takes along only the backup Mirrors, which keep
// their data.
TEST_F(ConfigurationPageTest, CreatingBesideABackupMirrorCarriesOnlyThatMirror)
{
    twoFreeDisks();
    stripeBesideBackupMirror();
    load(1);
    auto page = makePage();
    applyConfirmed(*page, ConfigurationPage::StripeMode);
    ASSERT_EQ(library.configuredList1.size(), 1u);
    // The new Stripe starts without old data; only the carried Mirror has keepData set.
    EXPECT_EQ(library.configuredList1[0].keepData, 0);
    ASSERT_EQ(library.configuredList2.size(), 1u);
    const RAID_SETUP& carried = library.configuredList2[0];
    // The capacity of 1000 identifies the Mirror, since the existing Stripe has 3000.
    expectKeptMirror(carried, 1000);
    EXPECT_EQ(carried.ports[0], 2);
    EXPECT_EQ(carried.ports[1], 3);
}

// Three attempts on one page: the dialog closed without OK, a wrong password and the right one.
// Only the last reaches the library, so exactly one record is found there.
TEST_F(ConfigurationPageTest, ExistingPasswordIsAskedAndCompared)
{
    twoFreeDisks();
    auto& stripe = raid(0, corvan::kLevelStripe, {0, 1}, 640, "S");
    std::memcpy(stripe.password, "secret", 6);
    load(1);
    auto page = makePage();
    choose(*page, ConfigurationPage::NormalMode);
    // Doing nothing leaves no pending password, which the page reports as a failure to get it.
    PageDialogs::setDialogHandler([](QDialog&) {});  // closed with Escape
    page->slotConfigureRaid();
    // Only the case of the last letter differs, so the comparison must be case-sensitive.
    typePasswords({"secreT"});
    page->slotConfigureRaid();
    typePasswords({"secret"});
    answer = QMessageBox::Yes;
    page->slotConfigureRaid();
    finishRequest(*page);
    const QStringList texts = boxTexts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], "Fail to get the password!");
    EXPECT_EQ(texts[1], "The password is wrong. Please enter the correct password.");
    EXPECT_EQ(library.configuredList1.size(), 1u);
    // Taking the password shows that the page has used up what the dialog left, so none can be
    // picked up by a later request.
    PendingPassword left = g_RaidAPI.takePendingPassword();
    EXPECT_EQ(left.mode, PendingPassword::None);
}

TEST_F(ConfigurationPageTest, PasswordChangeRulesAndSuccess)
{
    twoFreeDisks();
    raid(0, corvan::kLevelMirror, {0, 1}, 640, "M");
    load(1);
    auto page = makePage();
    struct Case {
        QStringList typed;
        QString box;
    };
    // The set has no password, so its old password is the empty one. "x" therefore fails as wrong,
    // while three empty fields pass that check and are refused as no change.
    const Case refusals[] = {
        {{"x", "a", "a"}, "The old password is wrong. Please enter the correct password."},
        {{"", "", ""}, "The new password is same with the old password. Nothing is done!"},
    };
    for (const Case& c : refusals) {
        // Boxes pile up across the cases; clearing them lets each case expect exactly one.
        boxes.clear();
        typePasswords(c.typed);
        page->slotChangePassword();
        EXPECT_EQ(boxTexts(), QStringList({c.box}));
    }
    EXPECT_TRUE(library.passwordBlocks.empty());

    boxes.clear();
    typePasswords({"", "new", "new"});
    page->slotChangePassword();
    EXPECT_EQ(boxTexts(), QStringList({"Change the password for the current setup successfully!"}));
    ASSERT_EQ(library.passwordBlocks.size(), 1u);
    // The full 8-byte block is compared, so the zeros after "new" count too.
    EXPECT_EQ(QByteArray(library.passwordBlocks[0].data(), 8), QByteArray("new\0\0\0\0\0", 8));
}

TEST_F(ConfigurationPageTest, PasswordDialogFieldsByMode)
{
    struct Case {
        int mode;
        int count;
        bool noCurrent;
        QStringList labels;
    };
    const Case cases[] = {
        {1, 1, false, {"Password"}},
        {1, 2, false, {"Password 1", "Password 2"}},
        {2, 1, true, {"Old Password", "New Password", "Confirm Password"}},
    };
    QWidget parent;
    for (const Case& c : cases) {
        SetupDialog dialog(c.mode, c.count, c.noCurrent, &parent);
        QStringList shown;
        // The three fields exist in both modes, so the visible ones have to be picked out before
        // their labels are compared.
        for (int i = 0; i < SetupDialog::kFieldCount; ++i)
            if (dialog.fieldEdit(i)->isVisibleTo(&dialog))
                shown << dialog.fieldLabel(i)->text();
        EXPECT_EQ(shown, c.labels);
        // Only the case without a current password locks the first field.
        EXPECT_EQ(dialog.fieldEdit(0)->isEnabled(), !c.noCurrent);
        EXPECT_EQ(dialog.fieldEdit(0)->maxLength(), 8);
        if (c.mode == 2)
            screenshot(dialog, "password_dialog");
    }
}

// Asked for the existing passwords, the dialog hands over the second one
// only when two sets or more are concerned.
TEST_F(ConfigurationPageTest, PasswordDialogHandsOverTheExistingPasswords)
{
    // A count of 3 gives the same result as 2, as the dialog has no third password to hand over.
    const struct {
        int count;
        QByteArray b;
    } cases[] = {{1, QByteArray(8, '\0')}, {2, QByteArray("two\0\0\0\0\0", 8)}, {3, QByteArray("two\0\0\0\0\0", 8)}};
    QWidget parent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        SetupDialog dialog(1, c.count, false, &parent);
        dialog.fieldEdit(0)->setText("one");
        // With a count of 1 this field is hidden but still holds text, which must not reach the
        // pending password.
        dialog.fieldEdit(1)->setText("two");
        dialog.slotOK();
        const PendingPassword handed = g_RaidAPI.takePendingPassword();
        EXPECT_EQ(handed.mode, PendingPassword::ExistingPasswords);
        EXPECT_EQ(QByteArray(handed.a, 8), QByteArray("one\0\0\0\0\0", 8));
        EXPECT_EQ(QByteArray(handed.b, 8), c.b);
        EXPECT_EQ(QByteArray(handed.c, 8), QByteArray(8, '\0'));
    }
}

// The first OK is refused because "one" and "two" differ, and leaves nothing pending; the same
// dialog then goes on to a pair that matches.
TEST_F(ConfigurationPageTest, PasswordDialogHandsOverOnlyMatchingNewPasswords)
{
    QWidget parent;
    SetupDialog dialog(2, 1, false, &parent);
    dialog.fieldEdit(1)->setText("one");
    dialog.fieldEdit(2)->setText("two");
    dialog.slotOK();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(g_RaidAPI.takePendingPassword().mode, PendingPassword::None);

    // Eight characters use the whole buffer, which leaves no terminating zero in handed.a.
    dialog.fieldEdit(0)->setText(QString::fromUtf8("12345678"));
    dialog.fieldEdit(2)->setText("one");
    dialog.fieldEdit(1)->setText(QString::fromUtf8("\u20ac"));  // outside Latin-1
    // The euro sign is converted to '?', and since the converted bytes are compared, a typed '?'
    // matches it.
    dialog.fieldEdit(2)->setText("?");
    dialog.slotOK();
    const PendingPassword handed = g_RaidAPI.takePendingPassword();
    EXPECT_EQ(handed.mode, PendingPassword::PasswordChange);
    EXPECT_EQ(QByteArray(handed.a, 8), QByteArray("12345678"));
    EXPECT_EQ(QByteArray(handed.b, 8), QByteArray("?\0\0\0\0\0\0\0", 8));
}

}  // namespace
