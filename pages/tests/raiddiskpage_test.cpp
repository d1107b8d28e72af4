// The RAID and disk page: the tree and its keys, the selection exchange,
// the information table per kind, the disk-layout chart and the rebuild
// progress cell.
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeWidget>

#include "diskchart.h"
#include "page_fixture.h"
#include "raiddiskpage.h"

namespace {

using pagetest::key;

// The first byte of a key gives the kind of item: 1 a controller, 2 a RAID set, 3 a member disk, 4
// a one-member entry, 5 a single disk. Tests craft records, load them and make a page, then either
// select a tree item, which goes through the page's own signals, or call showItemInfo and
// drawDiskMap with a key to check one view alone.
class RaidDiskPageTest : public pagetest::PageFixture {
protected:
    // Controller 0: a Mirror "MIRROR" of ports 0 and 1 (640 units each) in
    // slot 0, a one-member entry "ALONE" in slot 1 over port 2, a single
    // disk on port 3 and a RAID set in Expansion state in slot 2.
    void craftController()
    {
        disk(0, 2385, "DISK A");
        disk(1, 2385, "DISK B");
        disk(2, 1000, "DISK C");
        disk(3, 3200, "DISK D");
        raid(0, corvan::kLevelMirror, {0, 1}, 640, "MIRROR");
        auto& alone = build::singleMember(info(), 1, 2);
        pagetest::putText(alone.name, 40, "ALONE");
        // The set is built over port 4 and then loses its member count and its disk. It therefore
        // has no child items, and port 4 does not turn up as a disk of its own.
        auto& grown = raid(2, corvan::kLevelStripe, {4}, 0, "GROWN", corvan::kRaidExpansion);
        grown.memberCount = 0;
        info().ports[4] = {};
    }

    // With kNone the page opens on the controller, with a slot number on that RAID set. The model
    // must be loaded before, since the page builds its tree from it.
    std::unique_ptr<RaidDiskPage> makePage(uint8_t controller = 0, uint8_t raidSlot = kNone)
    {
        return std::make_unique<RaidDiskPage>(&background, controller, raidSlot);
    }

    // Walks nested items too and compares all six bytes, so a key that differs in its port alone
    // is not found. Returns null if no item matches.
    static QTreeWidgetItem* find(QTreeWidget* tree, const QByteArray& wanted)
    {
        QTreeWidgetItemIterator it(tree);
        for (; *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toByteArray() == wanted)
                return *it;
        return nullptr;
    }

    static QStringList column(QTableWidget* table, int c)
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, c)->text();
        return texts;
    }
};

TEST_F(RaidDiskPageTest, WithoutControllersShowsOnlyTheNoDisksRow)
{
    load(0);
    auto page = makePage();
    EXPECT_EQ(page->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(page->caption()->text(), "Information");
    ASSERT_EQ(page->informationTable()->rowCount(), 1);
    EXPECT_EQ(page->informationTable()->item(0, 1)->text(), "No disks or RAID!");
    EXPECT_EQ(page->informationTable()->item(0, 1)->foreground().color(), QColor(Qt::red));
    // The page is never shown here, so isVisible would be false for any child; isVisibleTo asks
    // whether the cell would appear along with the page.
    EXPECT_FALSE(page->pieCell()->isVisibleTo(page.get()));
}

TEST_F(RaidDiskPageTest, TreeListsEveryItemWithItsKey)
{
    craftController();
    load(1);
    auto page = makePage();
    struct Expected {
        QByteArray key;
        QString text;
        QColor color;
    };
    // The entry in slot 1 has no item of kind 2. It stands as a disk of kind 4, labelled with its
    // port and the entry's name. An invalid colour means that the loop does not check it.
    const Expected expected[] = {
        {key(1, 0), "Controller 1", QColor()},
        {key(2, 0, 0), "MIRROR", Qt::blue},
        {key(3, 0, 0, 0, 0, 0), "M0 : DISK A", QColor()},
        {key(3, 0, 0, 1, 0, 1), "M1 : DISK B", QColor()},
        {key(4, 0, 1, 0, 0, 2), "P2 : ALONE", QColor()},
        {key(2, 0, 2), "GROWN", QColor()},
        {key(5, 0, kNone, kNone, kNone, 3), "P3 : DISK D", QColor()},
    };
    int count = 0;
    for (QTreeWidgetItemIterator it(page->tree()); *it; ++it)
        ++count;
    // The loop below proves that the expected items exist; this count proves that there are no
    // others.
    EXPECT_EQ(count, int(std::size(expected)));
    for (const Expected& e : expected) {
        QTreeWidgetItem* item = find(page->tree(), e.key);
        ASSERT_NE(item, nullptr) << e.text.toStdString();
        EXPECT_EQ(item->text(0), e.text);
        if (e.color.isValid()) {
            EXPECT_EQ(item->foreground(0).color(), e.color) << e.text.toStdString();
        }
    }
    // Expansion: neither colour nor icon.
    EXPECT_EQ(find(page->tree(), key(2, 0, 2))->foreground(0).style(), Qt::NoBrush);
    EXPECT_TRUE(find(page->tree(), key(2, 0, 2))->icon(0).isNull());
}

// A member item's key holds the member index, the disk's membership slot
// and the port, each from its own field.
TEST_F(RaidDiskPageTest, MemberItemsKeyTheirIndexSlotAndPortApart)
{
    disk(0, 3200, "DISK A");
    disk(1, 3200, "DISK B");
    // Ports 1 and 0 in this order make member index and port differ for both members. With {0, 1}
    // a key that mixed up the two would pass unnoticed.
    auto& mirror = raid(0, corvan::kLevelMirror, {1, 0}, 640, "MIRROR");
    mirror.members[1].membershipSlot = 1;  // port 0's disk holds the set in its second membership
    // The port's record has to tell the same story as the member's: its first membership is off,
    // and the second points back to slot 0, member 1.
    info().ports[0].firstFlag = 0;
    info().ports[0].secondFlag = 1;
    info().ports[0].secondRaidSlot = 0;
    info().ports[0].secondMemberIndex = 1;
    load(1);
    auto page = makePage();
    // The second key reads member 1, membership slot 1, port 0, so a swap of slot and port would
    // show.
    const struct {
        QByteArray key;
        const char* text;
    } members[] = {
        {key(3, 0, 0, 0, 0, 1), "M0 : DISK B"},
        {key(3, 0, 0, 1, 1, 0), "M1 : DISK A"},
    };
    for (const auto& m : members) {
        QTreeWidgetItem* item = find(page->tree(), m.key);
        ASSERT_NE(item, nullptr) << m.text;
        EXPECT_EQ(item->text(0), m.text);
    }
}

// The tree item of a RAID set and its status cell take the colour of its
// state; only a broken set has the abnormal icon.
TEST_F(RaidDiskPageTest, RaidStateColoursTreeItemAndStatusCell)
{
    // Expansion and the value 9 take the same path: no colour and no icon, so the brush style must
    // stay NoBrush.
    const struct {
        uint8_t state;
        QColor color;  // invalid: no colour
        const char* icon;
    } cases[] = {
        {corvan::kRaidBroken, Qt::red, ":/Images/AbnormalRaid.png"},
        {corvan::kRaidDegrade, Qt::magenta, ":/Images/NormalRaid.png"},
        {corvan::kRaidRebuilding, Qt::darkGreen, ":/Images/NormalRaid.png"},
        {corvan::kRaidNormal, Qt::blue, ":/Images/NormalRaid.png"},
        {corvan::kRaidExpansion, QColor(), nullptr},
        {corvan::kRaidBackup, Qt::darkGreen, ":/Images/NormalRaid.png"},
        {9, QColor(), nullptr},
    };
    // QIcon has no comparison of its own, so both icons are rendered at the same size and their
    // pixels compared.
    const auto pictureOf = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        // Wipes the records of the round before; the same controller structure serves all the
        // cases.
        info() = {};
        disk(0, 3200);
        disk(1, 3200);
        raid(0, corvan::kLevelMirror, {0, 1}, 640, "M", c.state);
        load(1);
        auto page = makePage(0, 0);
        QTreeWidgetItem* item = find(page->tree(), key(2, 0, 0));
        ASSERT_NE(item, nullptr);
        const QBrush status = page->informationTable()->item(1, 2)->foreground();
        if (c.color.isValid()) {
            EXPECT_EQ(item->foreground(0).color(), c.color);
            EXPECT_EQ(status.color(), c.color);
        } else {
            EXPECT_EQ(item->foreground(0).style(), Qt::NoBrush);
            EXPECT_EQ(status.style(), Qt::NoBrush);
        }
        if (c.icon)
            EXPECT_EQ(pictureOf(item->icon(0)), pictureOf(QIcon(QString::fromLatin1(c.icon))));
        else
            EXPECT_TRUE(item->icon(0).isNull());
    }
}

TEST_F(RaidDiskPageTest, OnlyTheUsersSelectionsAreAnnounced)
{
    craftController();
    load(1);
    auto page = makePage(0, 0);
    // Created after the page, so it counts what follows the opening selection.
    QSignalSpy announced(page.get(), &RaidDiskPage::SelectedTreeItemChanged);
    EXPECT_EQ(page->selectionKey(), key(2, 0, 0));  // opened on the RAID set, silently

    // Changing the tree's current item raises the same Qt signal as a click, which lets this line
    // stand in for the user.
    page->tree()->setCurrentItem(find(page->tree(), key(5, 0, kNone, kNone, kNone, 3)));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toByteArray(), key(5, 0, kNone, kNone, kNone, 3));

    // If a followed selection were announced again, two connected pages would keep sending it back
    // and forth.
    page->slotUpdateSelectedInfo(key(3, 0, 0, 1, 0, 1));  // another page's selection is followed silently
    EXPECT_EQ(page->selectionKey(), key(3, 0, 0, 1, 0, 1));
    // Slot 4 holds no set, so the selection must stay where it was rather than be cleared.
    page->slotUpdateSelectedInfo(key(2, 0, 4));  // names no item
    EXPECT_EQ(page->selectionKey(), key(3, 0, 0, 1, 0, 1));
    EXPECT_EQ(announced.count(), 1);

    page->slotRefreshGUIData(false);  // the same item again, not announced
    EXPECT_EQ(page->selectionKey(), key(3, 0, 0, 1, 0, 1));
    EXPECT_EQ(announced.count(), 1);
}

TEST_F(RaidDiskPageTest, ReloadWithoutTheSelectedItemFallsBackToItsController)
{
    craftController();
    load(1);
    auto page = makePage(0, 0);
    QSignalSpy announced(page.get(), &RaidDiskPage::SelectedTreeItemChanged);
    info().raids[0] = {};
    load(1);
    // With false the lost selection is left empty and nobody is told; with true the page moves to
    // the controller and announces it.
    page->slotRefreshGUIData(false);
    EXPECT_EQ(page->tree()->currentItem(), nullptr);
    EXPECT_EQ(announced.count(), 0);
    page->slotRefreshGUIData(true);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).at(0).toByteArray(), key(1, 0));
}

TEST_F(RaidDiskPageTest, InformationTableDescribesEachKind)
{
    craftController();
    info().ports[1].backupSupport = 0;
    // Of the two members index 0 remains. The "0" expected under "Plugged Member(s)" is that
    // index, not a count, which would be 1.
    info().raids[0].members[1].present = 0;
    load(1);
    auto page = makePage();
    const QStringList raidLabels = {"Mode", "Status", "Capacity", "Plugged Member(s)"};
    const QStringList diskLabels = {"Model Name", "Serial Number", "Capacity", "Unused Space"};
    struct Case {
        QByteArray key;
        QStringList labels;  // column 1: labels, or a controller's names
        QStringList values;  // column 2
    };
    // The controller lists its sets and the disks outside them; the one-member entry counts as a
    // disk, so "DISK C" appears and "ALONE" does not. For DISK B, 2385 units give 74.53 GB; less
    // the 640 used by the mirror, 1745 remain, which is 54.53 GB or 73%.
    const Case cases[] = {
        {key(1, 0), {"MIRROR", "GROWN", "DISK C", "DISK D"}, {"20.00 GB", "0.00 GB", "31.25 GB", "100.00 GB"}},
        {key(2, 0, 0), raidLabels, {"Mirror", "Normal", "20.00 GB", "0"}},
        {key(3, 0, 0, 1, 0, 1), diskLabels, {"DISK B", "SER", "74.53 GB (Not support Backup)", "54.53 GB (73%)"}},
        {key(4, 0, 1, 0, 0, 2), diskLabels, {"DISK C", "SER", "31.25 GB", "31.25 GB ( 100% )"}},
        {key(5, 0, kNone, kNone, kNone, 3), diskLabels, {"DISK D", "SER", "100.00 GB", "100.00 GB ( 100% )"}},
    };
    for (const Case& c : cases) {
        page->showItemInfo(c.key);
        EXPECT_EQ(column(page->informationTable(), 1), c.labels) << int(c.key.at(0));
        EXPECT_EQ(column(page->informationTable(), 2), c.values) << int(c.key.at(0));
    }
    page->showItemInfo(key(3, 0, 0, 1, 0, 1));
    // Row 2 is the capacity, red because this disk cannot be used for backup.
    EXPECT_EQ(page->informationTable()->item(2, 2)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(column(page->informationTable(), 0), QStringList({"1.", "2.", "3.", "4."}));
}

TEST_F(RaidDiskPageTest, FourMemberMirrorIsRaid10AndRebuildShowsPercent)
{
    for (int p = 0; p < 4; ++p)
        disk(p, 1000);
    // The level is still Mirror; the four members alone make the page call it RAID 10.
    raid(0, corvan::kLevelMirror, {0, 1, 2, 3}, 500, "BIG", corvan::kRaidRebuilding);
    load(1);
    auto page = makePage(0, 0);
    EXPECT_EQ(column(page->informationTable(), 2).mid(0, 2), QStringList({"RAID 10", "Rebuilding (50%)"}));

    // A copy, so the loaded model keeps the state Rebuilding and the new text can come from the
    // passed record alone.
    RAID_PORT update = info().raids[0];
    update.state = corvan::kRaidBackup;
    // The second argument is the RAID slot. An update for slot 1 must not touch the cell while
    // slot 0 is on display.
    page->slotUpdateRebuildProgress(0, 1, &update);  // not the shown set
    EXPECT_EQ(page->informationTable()->item(1, 2)->text(), "Rebuilding (50%)");
    page->slotUpdateRebuildProgress(0, 0, &update);
    EXPECT_EQ(page->informationTable()->item(1, 2)->text(), "Backup (50%)");
    EXPECT_EQ(page->informationTable()->item(1, 2)->foreground().color(), QColor(Qt::darkGreen));
}

// Four rows of 15 pixels fill the 65-pixel table whatever the font, and
// each new item starts at the top.
TEST_F(RaidDiskPageTest, InformationRowsAreFifteenPixelsAndAllFourShow)
{
    craftController();
    load(1);
    auto page = makePage();
    // Row heights and scroll bars settle once the page is laid out on screen; here isVisible can
    // be used directly.
    page->show();
    QTableWidget* table = page->informationTable();
    // A set, a member and a single disk are the kinds that fill exactly four rows; a controller's
    // table grows with its items.
    for (const QByteArray& selected : {key(2, 0, 0), key(3, 0, 0, 1, 0, 1), key(5, 0, kNone, kNone, kNone, 3)}) {
        page->tree()->setCurrentItem(find(page->tree(), selected));
        table->scrollToBottom();  // a position that the next item must not inherit
        QApplication::processEvents();
        ASSERT_EQ(table->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(table->rowHeight(row), 15) << row;
        EXPECT_FALSE(table->verticalScrollBar()->isVisible());
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    }
    // Differs from the last item of the loop, so the table is filled anew after having been
    // scrolled to its end.
    page->tree()->setCurrentItem(find(page->tree(), key(2, 0, 0)));
    QApplication::processEvents();
    const QRect lastRow = table->visualRect(table->model()->index(3, 2));
    EXPECT_TRUE(table->viewport()->rect().contains(lastRow)) << lastRow.y() << " " << lastRow.height();
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}

TEST_F(RaidDiskPageTest, ControllerChartLaysOutEachDiskRow)
{
    disk(0, 2385, "DISK A");
    disk(1, 2385, "DISK B");
    disk(3, 3200, "DISK D");
    raid(0, corvan::kLevelMirror, {0, 1}, 640, "MIRROR");
    load(1);
    auto page = makePage();
    DiskChart* disk0 = page->chartCell(0, 0);
    EXPECT_EQ(disk0->geometry(), QRect(183, 130, 100, 40));
    EXPECT_EQ(disk0->text(), "Disk0\n74.53 GB");
    // Set cells are not drawn to scale: 640 of 2385 units get 110 pixels here, and the same 640
    // get 110 on a disk of 3200 as well. The unused cell takes what is left of the 294 pixels,
    // 184.
    EXPECT_EQ(page->chartCell(0, 1)->geometry(), QRect(288, 130, 110, 40));
    EXPECT_EQ(page->chartCell(0, 1)->text(), "MIRROR\n(M0) 20.00 GB");
    EXPECT_EQ(page->chartCell(0, 2)->geometry(), QRect(398, 130, 184, 40));
    EXPECT_EQ(page->chartCell(0, 2)->text(), "Unused\n54.53 GB");
    // Port 3 is the third listed disk: its own grid row, drawn at the third place.
    EXPECT_EQ(page->chartCell(3, 0)->geometry().top(), 220);
    // Rows are 45 pixels apart, so the third starts at 130 + 2 * 45 = 220. Without a set the
    // unused cell fills the full 294 pixels.
    EXPECT_EQ(page->chartCell(3, 1)->geometry(), QRect(288, 220, 294, 40));
    // Port 2 has no disk, so its grid row is hidden and takes no place among the drawn ones.
    EXPECT_FALSE(page->chartCell(2, 0)->isVisibleTo(page.get()));
    screenshot(*page, "raid_disk_page_controller");
}

TEST_F(RaidDiskPageTest, SecondMembershipRowsWithAndWithoutGap)
{
    struct Place {
        // The grid column names the cell's role, not its position: 1 the first membership, 2 the
        // second, 3 the unused rest, 4 the gap between the two.
        int column, left, width;
    };
    struct Case {
        uint32_t offsetB;
        uint8_t firstFlag;  // 0: the disk has only its second membership
        std::vector<Place> cells;
        QString firstText;
    };
    // The first set ends at unit 640. A second one at 640 follows directly; at 700 it leaves 60
    // units free, and the gap cell of 30 pixels slips in between: 110 + 30 + 110 + 44 = 294.
    // Without a first membership, the space before the second shows as unused: 640 units, 20.00
    // GB.
    const Case cases[] = {
        {640, 1, {{1, 288, 110}, {2, 398, 110}, {3, 508, 74}}, "FIRST\n(M0) 20.00 GB"},
        {700, 1, {{1, 288, 110}, {4, 398, 30}, {2, 428, 110}, {3, 538, 44}}, "FIRST\n(M0) 20.00 GB"},
        {640, 0, {{1, 288, 110}, {2, 398, 110}, {3, 508, 74}}, "Unused\n20.00 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetB << ", first flag " << int(c.firstFlag));
        info() = {};
        disk(0, 3200);
        disk(1, 3200);
        raid(0, corvan::kLevelMirror, {0, 1}, 640, "FIRST");
        auto& second = raid(1, corvan::kLevelStripe, {0, 1}, 320, "SECOND");
        // Membership is recorded on both sides, in the set's members and in the disk's port, and
        // the two have to agree for each disk.
        for (int p = 0; p < 2; ++p) {
            second.members[p].membershipSlot = 1;
            second.members[p].offset = c.offsetB;
            info().ports[p].firstFlag = c.firstFlag;
            info().ports[p].firstRaidSlot = 0;
            info().ports[p].firstMemberIndex = uint8_t(p);
            info().ports[p].secondFlag = 1;
            info().ports[p].secondRaidSlot = 1;
            info().ports[p].secondMemberIndex = uint8_t(p);
        }
        load(1);
        auto page = makePage();
        int shown = 0;
        // Starts at 1 because column 0 is the cell of the disk itself.
        for (int column = 1; column < RaidDiskPage::kChartColumns; ++column)
            shown += page->chartCell(0, column)->isVisibleTo(page.get()) ? 1 : 0;
        EXPECT_EQ(shown, int(c.cells.size()));
        for (const Place& place : c.cells)
            EXPECT_EQ(page->chartCell(0, place.column)->geometry(), QRect(place.left, 130, place.width, 40))
                << place.column;
        EXPECT_EQ(page->chartCell(0, 1)->text(), c.firstText);

        page->drawDiskMap(key(2, 0, 1));  // the second set highlighted
        EXPECT_EQ(page->chartCell(0, 2)->penColor(), QColor("darkred"));
        EXPECT_EQ(page->chartCell(0, 2)->penStyle(), int(Qt::DashDotLine));
        // Highlighting one set must leave the other cell on the same disk with its ordinary pen.
        EXPECT_EQ(page->chartCell(0, 1)->penColor(), QColor("darkslateblue"));
    }
}

TEST_F(RaidDiskPageTest, MemberPieSharesTheDiskInWholeDegrees)
{
    struct Case {
        uint32_t cap;
        uint32_t size;
        int segments;
        int firstSpan;
        QString lastLegend;
    };
    // The span is 360 * size / cap with the fraction dropped: 1 of 3 units gives 120 degrees, 1 of
    // 7 gives 51 from 51.4. A set that fills the disk gets the full circle and no unused segment,
    // so its own legend is the last one.
    const Case cases[] = {
        {3, 1, 2, 120, "Disk(Unused) - 0.06 GB"},
        {7, 1, 2, 51, "Disk(Unused) - 0.19 GB"},
        {640, 640, 1, 360, "Mirror - 20.00 GB"},
    };
    for (const Case& c : cases) {
        info() = {};
        disk(0, c.cap);
        disk(1, c.cap);
        raid(0, corvan::kLevelMirror, {0, 1}, c.size, "M");
        load(1);
        auto page = makePage();
        page->drawDiskMap(key(3, 0, 0, 0, 0, 0));
        EXPECT_TRUE(page->pieCell()->isVisibleTo(page.get()));
        EXPECT_EQ(page->pieCell()->pieSegmentCount(), c.segments);
        EXPECT_EQ(page->pieCell()->pieSpan(0), c.firstSpan);
        EXPECT_EQ(page->legendLabel(c.segments - 1)->text(), c.lastLegend);
        // The label after the last segment must be hidden, or a legend from an earlier drawing
        // could remain.
        EXPECT_FALSE(page->legendLabel(c.segments)->isVisibleTo(page.get()));
    }
}

TEST_F(RaidDiskPageTest, ZeroCapacityDiskDoesNotBreakThePie)
{
    disk(0, 0);
    disk(1, 0);
    // The set claims 64 units of a disk with none. The share would divide by zero and the unused
    // space would be 0 minus 64, so the page has to settle on 0.00 GB and 0% instead.
    raid(0, corvan::kLevelMirror, {0, 1}, 64, "M");
    load(1);
    auto page = makePage();
    page->drawDiskMap(key(3, 0, 0, 0, 0, 0));
    EXPECT_TRUE(page->pieCell()->isVisibleTo(page.get()));
    page->showItemInfo(key(3, 0, 0, 0, 0, 0));
    EXPECT_EQ(page->informationTable()->item(3, 2)->text(), "0.00 GB (0%)");
}

TEST_F(RaidDiskPageTest, SingleDiskShowsAHatchedEllipse)
{
    disk(3, 3200, "DISK D");
    load(1);
    auto page = makePage();
    page->tree()->setCurrentItem(find(page->tree(), key(5, 0, kNone, kNone, kNone, 3)));
    // A disk outside any set has nothing to divide, so the cell draws a plain ellipse in place of
    // pie segments.
    EXPECT_EQ(page->pieCell()->shapeKind(), int(DiskChart::Ellipse));
    EXPECT_EQ(page->legendLabel(0)->text(), "Disk(Unused) - 100.00 GB");
    // The pie and the rows of the disk layout exclude each other, so the layout cells must be
    // gone.
    EXPECT_FALSE(page->chartCell(3, 0)->isVisibleTo(page.get()));
    screenshot(*page, "raid_disk_page_single_disk");
}

TEST_F(RaidDiskPageTest, BadKeysChangeNothing)
{
    disk(0, 3200);
    load(1);
    auto page = makePage();
    // The first key is too short, two bytes instead of six, with the length given so that its zero
    // byte counts. The second has the right length but a kind that does not exist.
    for (const QByteArray& bad : {QByteArray("\x01\x00", 2), key(9, 0)}) {
        page->drawDiskMap(bad);
        page->showItemInfo(bad);
    }
    EXPECT_TRUE(page->chartCell(0, 0)->isVisibleTo(page.get()));  // the controller's chart stays
    // The single row is the controller's one disk, still there from the opening of the page.
    EXPECT_EQ(page->informationTable()->rowCount(), 1);
}

}  // namespace
