/*
 * Shows controllers, RAIDs and disks as a tree and describes the selected item in a table and a
 * chart. The page works on its own copy of the model's records, taken by copyModelRecords. Each
 * tree item carries a six-byte key; a selection change runs slotUpdateData, which stores that key
 * and passes it to showItemInfo and drawDiskMap, where its kind decides what appears.
 * m_programSelection marks selections made by code, which are not announced by the signal. The
 * chart widgets are created once, then hidden, moved and shown again as needed.
 */
#include "raiddiskpage.h"

#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>
#include <QRadialGradient>
#include <QTableWidget>
#include <QTreeWidget>

#include "chartrow.h"
#include "diskchart.h"
#include "skinfont.h"
#include "status_text_tables.h"

namespace {

// The same colour as #98CACB in the style sheets (0x98 = 152, 0xCA = 202, 0xCB = 203); change them
// together.
const QColor kCellBackground(152, 202, 203);
constexpr int kKeyLength = 6;
constexpr int kChartLeft = 183;
constexpr int kChartAreaLeft = 288;
constexpr int kChartTop = 130;
constexpr int kInfoRowHeight = 15;
constexpr int kLegendLeft = 400;
const char kCaptionStyle[] =
    "border: 2px solid white;border-radius: 4px;padding: 2px;color: white;background-color: "
    "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #616161, stop: 0.5 #505050, stop: 0.6 #434343, stop:1 "
    "#656565);";
const char* const kRaidRowLabels[4] = {"Mode", "Status", "Capacity", "Plugged Member(s)"};
const char* const kDiskRowLabels[4] = {"Model Name", "Serial Number", "Capacity", "Unused Space"};

// The other methods index into the key in this byte order. Member 2 of RAID 1 on controller 0, in
// membership slot 0 and on port 5, has the key {kSelectMember, 0, 1, 2, 0, 5}. The length is
// passed explicitly because a zero byte would otherwise end the array.
QByteArray makeKey(uint8_t kind, uint8_t controller, uint8_t raid, uint8_t member, uint8_t slot, uint8_t port)
{
    const char bytes[kKeyLength] = {char(kind), char(controller), char(raid), char(member), char(slot), char(port)};
    return QByteArray(bytes, kKeyLength);
}

// char may be signed; the cast makes a byte of 200 compare as 200 and not as -56. i must lie
// inside the key, so callers check the length first.
uint8_t keyByte(const QByteArray& key, int i)
{
    return static_cast<uint8_t>(key.at(i));
}

// Relies on kSelectSingleDisk being the highest kind. Controller, RAID and port are not checked
// here but where they are used as indexes.
bool isValidKey(const QByteArray& key)
{
    return key.size() == kKeyLength && keyByte(key, 0) <= kSelectSingleDisk;
}

QByteArray itemKey(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::UserRole).toByteArray();
}

// Colour of a RAID state in the tree and the table; invalid for no colour.
QColor stateColor(uint8_t state)
{
    switch (state) {
    case corvan::kRaidBroken: return Qt::red;
    case corvan::kRaidDegrade: return Qt::magenta;
    case corvan::kRaidRebuilding:
    case corvan::kRaidBackup: return Qt::darkGreen;
    case corvan::kRaidNormal: return Qt::blue;
    default: return QColor();
    }
}

QString field(const char* text, uint8_t length)
{
    QString out;
    COstrelRaidAPI::swappedString(text, out, length);
    return out;
}

QFont cellFont(bool bold)
{
    return skinFont(8, bold ? QFont::Bold : QFont::Normal);
}

// A Mirror of more than three members is shown as RAID 10.
QString levelName(const RAID_PORT& raid)
{
    const int level = raid.level == corvan::kLevelMirror && raid.memberCount > 3 ? int{corvan::kLevelRaid10} : int{raid.level};
    return StatusTextTables::raidLevelName(level);
}

// The gradient is fixed in widget coordinates: light at (95, 75), the RAID's colour from 90 pixels
// outward. The 190-pixel pie is therefore shaded, while a 15-pixel legend chip shows the RAID's
// colour alone: even its nearest corner (15, 15) is 80 across and 60 down from the centre, 100
// pixels away.
QBrush radialBrush(uint8_t raidSlot)
{
    QRadialGradient gradient(QPointF(95, 75), 90, QPointF(95, 75));
    gradient.setColorAt(0, QColor("cornsilk"));
    gradient.setColorAt(1.0, StatusTextTables::raidColor(raidSlot));
    return QBrush(gradient);
}

QBrush unusedBrush()
{
    return QBrush(QColor("yellowgreen"), Qt::Dense3Pattern);
}

bool isRebuildingState(uint8_t state)
{
    return state == corvan::kRaidRebuilding || state == corvan::kRaidBackup;
}

}  // namespace

RaidDiskPage::RaidDiskPage(QPixmap* background, unsigned char controller, unsigned char raid, QWidget* parent)
    : QWidget(parent), m_background(background)
{
    if (g_RaidAPI.hasControllers())
        copyModelRecords();
    // Has to come before buildTree: selecting an item there at once fills the caption, table and
    // chart widgets.
    createLayout();
    // A raid number outside the slots asks for the controller itself. If no item has exactly this
    // key, buildTree's fallback looks for a controller item.
    m_selectionKey = makeKey(raid < corvan::kRaidSlotCount ? kSelectRaid : kSelectController, controller, raid,
                             kNone, kNone, kNone);
    buildTree(m_selectionKey, true, true);
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    m_tree->setGeometry(0, 34, 171, size.height() - 58);
    m_tree->show();
    m_table->setGeometry(183, 59, size.width() - 210, 65);
    m_table->show();
}

RaidDiskPage::~RaidDiskPage() = default;

// Tree, table and chart read m_records and not the model, so they work from the same state between
// copies. Rebuild percentages and free disk space are still asked of g_RaidAPI directly.
void RaidDiskPage::copyModelRecords()
{
    m_controllerCount = g_RaidAPI.copyRecords(m_records);
}

void RaidDiskPage::createLayout()
{
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    m_title = new QLabel(
        tr("<h3><font face=\"%2\" color=blue>%1 Information</font></h3>").arg("Ferrant", skinFontFaceList()), this);
    m_title->setGeometry(35, 8, 300, 24);
    m_title->show();

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnWidth(0, 290);
    m_tree->setStyleSheet(QStringLiteral("background-color: #98CACB"));
    m_tree->setAnimated(true);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &RaidDiskPage::slotUpdateData);

    m_splitter = new QLabel(this);
    m_splitter->setPixmap(QPixmap(QStringLiteral(":/Images/splitter.bmp")));
    m_splitter->setGeometry(171, 34, 9, size.height() - 58);

    m_caption = new QLabel(this);
    m_caption->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setGeometry(183, 34, size.width() - 210, 25);
    m_caption->show();

    m_table = new QTableWidget(0, 3, this);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // The header's own minimum follows the font and would raise every row
    // above 15 pixels, so that four rows no longer fit the table.
    m_table->verticalHeader()->setMinimumSectionSize(kInfoRowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(kInfoRowHeight);
    m_table->setColumnWidth(0, 30);
    m_table->setColumnWidth(1, 150);
    m_table->setColumnWidth(2, 215);
    m_table->setStyleSheet(QStringLiteral("background-color: #98CACB"));
    createChartCells();
}

// Creates the chart widgets once, hidden, as children of the page, so that a new selection only
// has to set, move and show them. Columns 1 to 4 touch each other (288 + 110 = 398, 398 + 110 =
// 508, 508 + 44 = 552), while column 0 ends 5 pixels before them.
void RaidDiskPage::createChartCells()
{
    static const int lefts[kChartColumns] = {183, 288, 398, 508, 552};
    static const int widths[kChartColumns] = {100, 110, 110, 44, 30};
    for (int r = 0; r < kChartRows; ++r)
        for (int c = 0; c < kChartColumns; ++c) {
            m_cells[r][c] = new DiskChart(kCellBackground, this);
            m_cells[r][c]->setGeometry(lefts[c], kChartTop + ChartRow::kRowPitch * r, widths[c], ChartRow::kRowHeight);
            m_cells[r][c]->hide();
        }
    m_pie = new DiskChart(kCellBackground, this);
    m_pie->setGeometry(190, 150, 190, 190);
    // The figure covers 180 x 180 of the 190 x 190 cell; the 5 pixels around it leave room for the
    // outline.
    m_pie->setShape(DiskChart::Ellipse, QRect(QPoint(5, 5), QPoint(184, 184)), false);
    m_pie->setBrush(unusedBrush(), false);
    m_pie->hide();
    for (int i = 0; i < kLegendLines; ++i) {
        m_legendChips[i] = new DiskChart(kCellBackground, this);
        m_legendChips[i]->setGeometry(kLegendLeft, 155 + 20 * i, 15, 15);
        m_legendChips[i]->setShape(DiskChart::Rectangle, QRect(0, 0, 15, 15), false);
        m_legendChips[i]->setBrush(unusedBrush(), false);
        m_legendChips[i]->hide();
        m_legendLabels[i] = new QLabel(this);
        m_legendLabels[i]->setGeometry(418, 153 + 20 * i, 170, 20);
        m_legendLabels[i]->hide();
    }
}

// --- Tree -------------------------------------------------------------------

void RaidDiskPage::buildTree(const QByteArray& key, bool fromConstructor, bool fallback)
{
    // Clearing drops the selection and can run slotUpdateData, which returns on an empty selection
    // and so keeps m_selectionKey. The key passed in may be a reference to that very member, which
    // is overwritten once an item is selected, so it is not read after a match or a fallback
    // selection.
    m_tree->clear();
    if (!g_RaidAPI.hasControllers()) {
        showNoControllers();
        return;
    }
    bool matched = false;
    for (int i = 0; i < m_controllerCount; ++i)
        addControllerItems(i, key, fromConstructor, matched);
    m_tree->expandAll();
    // Without fallback, an unmatched key leaves nothing selected and the table and chart as they
    // were.
    if (fallback && !matched && m_tree->topLevelItemCount() > 0)
        selectFallback(key);
}

void RaidDiskPage::showNoControllers()
{
    resetTable();
    m_caption->setFont(cellFont(true));
    m_caption->setText(tr("Information"));
    m_table->insertRow(0);
    m_table->setRowHeight(0, kInfoRowHeight);
    const QStringList texts = {QString(), tr("No disks or RAID!"), QString()};
    for (int column = 0; column < 3; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setFlags(Qt::NoItemFlags);
        if (column == 1)
            item->setForeground(Qt::red);
        m_table->setItem(0, column, item);
    }
    hideChart();
}

// A null parent makes a top-level item, a null icon leaves the item without one. The tree owns the
// item. itemKey reads the stored key back for later comparisons.
QTreeWidgetItem* RaidDiskPage::addTreeItem(QTreeWidgetItem* parent, const QString& text, const char* icon,
                                           const QByteArray& key)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    if (icon)
        item->setIcon(0, QIcon(QString::fromLatin1(icon)));
    item->setData(0, Qt::UserRole, key);
    return item;
}

bool RaidDiskPage::matchTreeItem(QTreeWidgetItem* item, const QByteArray& key, bool fromConstructor)
{
    if (itemKey(item) != key)
        return false;
    // Has to be set before setCurrentItem, which runs slotUpdateData before it returns. The
    // constructor leaves it alone, as nobody outside can be connected yet.
    if (!fromConstructor)
        m_programSelection = true;
    m_tree->setCurrentItem(item);
    return true;
}

// Adds one controller with its RAIDs, their members and the disks outside a RAID, and selects the
// first item whose key matches. matched is shared with the calls for the other controllers, so a
// rebuild selects at most one match.
void RaidDiskPage::addControllerItems(int controller, const QByteArray& key, bool fromConstructor, bool& matched)
{
    const CONTROLLER_INFO& info = m_records[controller].info;
    const uint8_t c = static_cast<uint8_t>(controller);
    auto match = [&](QTreeWidgetItem* item) {
        if (!matched)
            matched = matchTreeItem(item, key, fromConstructor);
    };
    QTreeWidgetItem* top = addTreeItem(nullptr, tr("Controller %1").arg(controller + 1), ":/Images/Controller.png",
                                       makeKey(kSelectController, c, kNone, kNone, kNone, kNone));
    match(top);
    for (uint8_t j = 0; j < corvan::kRaidSlotCount; ++j) {
        const RAID_PORT& raid = info.raids[j];
        if (raid.existence == corvan::kSlotEmpty)
            continue;
        const QString name = field(raid.name, 40);
        // A one-member slot is shown as a plain disk below the controller, under the RAID's name.
        // Should such a slot report another member count, it gets a set item like the rest.
        if (raid.existence != corvan::kSlotSingleMember || raid.memberCount != 1) {
            QTreeWidgetItem* set = addTreeItem(top, tr("%1").arg(name), nullptr, makeKey(kSelectRaid, c, j, kNone, kNone, kNone));
            const QColor color = stateColor(raid.state);
            if (color.isValid()) {
                set->setForeground(0, color);
                set->setIcon(0, QIcon(raid.state == corvan::kRaidBroken ? QStringLiteral(":/Images/AbnormalRaid.png")
                                                                        : QStringLiteral(":/Images/NormalRaid.png")));
            }
            match(set);
            // The count comes from the record, so it is capped at kPortCount before members are
            // indexed; showRaidInfo and drawRaidRows apply the same cap.
            const int members = qMin<int>(raid.memberCount, corvan::kPortCount);
            for (uint8_t k = 0; k < members; ++k) {
                const corvan::RAID_MEMBER& m = raid.members[k];
                if (m.present == 0)
                    continue;
                // A member port beyond the port table names no disk: no model name.
                const QString model = m.port < corvan::kPortCount ? field(info.ports[m.port].model, 40) : QString();
                match(addTreeItem(set, tr("M%1 : %2").arg(k).arg(model), ":/Images/NormalDisk.png",
                                  makeKey(kSelectMember, c, j, k, m.membershipSlot, m.port)));
            }
        } else if (raid.members[0].present != 0) {
            // Member and membership slot are 0 in this key, not kNone. selectTreeItem compares
            // these bytes, so a key from elsewhere has to use the same values.
            const uint8_t port = raid.members[0].port;
            match(addTreeItem(top, tr("P%1 : %2").arg(port).arg(name), ":/Images/NormalDisk.png",
                              makeKey(kSelectSingleMemberDisk, c, j, 0, 0, port)));
        }
    }
    for (uint8_t k = 0; k < corvan::kPortCount; ++k)
        if (info.ports[k].state == corvan::kPortSingleDisk)
            match(addTreeItem(top, tr("P%1 : %2").arg(k).arg(field(info.ports[k].model, 40)), ":/Images/NormalDisk.png",
                              makeKey(kSelectSingleDisk, c, kNone, kNone, kNone, k)));
}

// Goes from an item that has disappeared to its controller: if a RAID on controller 1 was deleted,
// that controller's item is selected. With two controllers left and a key for controller 3, or
// with just one controller, it is the first item. m_programSelection is not set, so slotUpdateData
// announces the new selection.
void RaidDiskPage::selectFallback(const QByteArray& key)
{
    const int controllers = m_tree->topLevelItemCount();
    const int wanted = static_cast<int8_t>(key.size() > 1 ? key.at(1) : 0);
    if (wanted >= controllers || controllers == 1) {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
        return;
    }
    for (int i = 0; i < controllers; ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (itemKey(item).at(1) == key.at(1)) {
            m_tree->setCurrentItem(item);
            return;
        }
    }
}

// The flag must be up before the call, as slotUpdateData runs inside it and takes the flag down
// again.
void RaidDiskPage::makeCurrentByProgram(QTreeWidgetItem* item)
{
    m_programSelection = true;
    m_tree->setCurrentItem(item);
}

// A key of another length is ignored, and one that matches nothing leaves the selection as it is.
// For {kSelectMember, 0, 1, 2, 0, 5} the search takes the top item of controller 0, its child with
// RAID byte 1, and below that the item whose last three bytes are 2, 0, 5.
void RaidDiskPage::selectTreeItem(const QByteArray& key)
{
    if (key.size() != kKeyLength)
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        if (itemKey(top).at(1) != key.at(1))
            continue;
        if (keyByte(key, 0) == kSelectController) {
            makeCurrentByProgram(top);
            return;
        }
        // These kinds sit directly below the controller; members sit one level deeper, below their
        // RAID.
        const bool direct = keyByte(key, 0) == kSelectRaid || keyByte(key, 0) == kSelectSingleMemberDisk ||
                            keyByte(key, 0) == kSelectSingleDisk;
        auto sameTail = [&](QTreeWidgetItem* item) { return itemKey(item).mid(3) == key.mid(3); };
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            if (itemKey(child).at(2) != key.at(2))
                continue;
            if (direct && sameTail(child)) {
                makeCurrentByProgram(child);
                return;
            }
            for (int m = 0; !direct && m < child->childCount(); ++m)
                if (sameTail(child->child(m))) {
                    makeCurrentByProgram(child->child(m));
                    return;
                }
        }
        return;
    }
}

// Runs on a selection change, whether by click or by code. One made by code clears the flag
// instead of emitting the signal, which keeps two views that follow each other from sending the
// same key back and forth.
void RaidDiskPage::slotUpdateData()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    m_selectionKey = itemKey(selected.first());
    showItemInfo(m_selectionKey);
    drawDiskMap(m_selectionKey);
    if (m_programSelection)
        m_programSelection = false;
    else
        Q_EMIT SelectedTreeItemChanged(m_selectionKey);
}

// The copy has to come first, since buildTree reads the copied records. A selection restored from
// m_selectionKey is not announced; one chosen by the fallback is.
void RaidDiskPage::slotRefreshGUIData(bool fallback)
{
    copyModelRecords();
    buildTree(m_selectionKey, false, fallback);
}

void RaidDiskPage::slotUpdateSelectedInfo(QByteArray key)
{
    QMutexLocker locker(&m_pageLock);
    // A key that is already selected is skipped. The selection made here is flagged as the
    // program's, so slotUpdateData emits no signal while the lock is held.
    if (key.left(kKeyLength) != m_selectionKey)
        selectTreeItem(key);
}

// --- Information table ----------------------------------------------------------

void RaidDiskPage::resetTable()
{
    m_table->clearContents();
    for (int row = m_table->rowCount() - 1; row >= 0; --row)
        m_table->removeRow(row);
}

// texts and colors need three entries each. Rows must be added in order from 0, since insertRow
// ignores a position past the end. An invalid colour keeps the default one.
void RaidDiskPage::addTableRow(int row, const QStringList& texts, const QList<QColor>& colors)
{
    m_table->insertRow(row);
    m_table->setRowHeight(row, kInfoRowHeight);
    for (int column = 0; column < 3; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setFlags(Qt::NoItemFlags);
        item->setFont(cellFont(false));
        if (colors[column].isValid())
            item->setForeground(colors[column]);
        if (column == 0)
            item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, column, item);
    }
}

// An invalid key leaves the table as it was. A valid one clears it first, so a controller, RAID or
// port out of range shows the caption over an empty table.
void RaidDiskPage::showItemInfo(const QByteArray& key)
{
    if (!isValidKey(key))
        return;
    const int controller = keyByte(key, 1);
    resetTable();
    m_caption->setFont(cellFont(true));
    m_caption->setText(tr("Information"));
    if (controller >= corvan::kMaxControllers)
        return;
    const uint8_t kind = keyByte(key, 0);
    if (kind == kSelectController)
        showControllerInfo(controller);
    else if (kind == kSelectRaid && keyByte(key, 2) < corvan::kRaidSlotCount)
        showRaidInfo(controller, keyByte(key, 2));
    else if (kind >= kSelectMember && keyByte(key, 5) < corvan::kPortCount)
        showDiskInfo(controller, keyByte(key, 5), kind);
}

// n counts on through both loops, so two RAID sets and one disk are numbered 1, 2 and 3. The disks
// listed are those outside a RAID and those in a one-member slot.
void RaidDiskPage::showControllerInfo(int controller)
{
    const CONTROLLER_INFO& info = m_records[controller].info;
    const QList<QColor> blue = {Qt::blue, Qt::blue, Qt::blue};
    int n = 0;
    for (const RAID_PORT& raid : info.raids)
        if (raid.existence == corvan::kSlotRaidSet) {
            addTableRow(n, {tr("%1.").arg(n + 1), field(raid.name, 40), ChartRow::capacity(raid.size)}, blue);
            ++n;
        }
    for (const DISK_PORT& disk : info.ports) {
        // firstRaidSlot has to be checked against the limit before it indexes raids, so the order
        // of these conditions matters.
        const bool oneMemberDisk = disk.state == corvan::kPortRaidMember && disk.firstFlag != 0 &&
                                   disk.firstRaidSlot < corvan::kRaidSlotCount &&
                                   info.raids[disk.firstRaidSlot].existence == corvan::kSlotSingleMember;
        if (disk.state == corvan::kPortSingleDisk || oneMemberDisk) {
            addTableRow(n, {tr("%1.").arg(n + 1), field(disk.model, 40), ChartRow::capacity(disk.capacity)}, blue);
            ++n;
        }
    }
    if (n > 0) {
        m_table->setColumnWidth(0, 30);
        m_table->setColumnWidth(1, 170);
        m_table->setColumnWidth(2, 170);
    }
}

// Each array must hold four entries. The rows keep the order of the labels, and
// slotUpdateRebuildProgress counts on the RAID status being in row 1, column 2.
void RaidDiskPage::addLabelledRows(const char* const labels[4], const QString values[4], const QColor colors[4])
{
    m_table->setColumnWidth(0, 30);
    m_table->setColumnWidth(1, 145);
    m_table->setColumnWidth(2, 220);
    for (int row = 0; row < 4; ++row)
        addTableRow(row, {tr("%1.").arg(row + 1), QString::fromLatin1(labels[row]), values[row]},
                    {Qt::black, Qt::black, colors[row]});
}

void RaidDiskPage::showRaidInfo(int controller, int raidSlot)
{
    const RAID_PORT& raid = m_records[controller].info.raids[raidSlot];
    QString status = StatusTextTables::raidStatusName(raid.state);
    if (isRebuildingState(raid.state))
        status += tr(" (%1%)").arg(g_RaidAPI.rebuildPercent(controller, raidSlot));
    QStringList members;
    for (int k = 0; k < qMin<int>(raid.memberCount, corvan::kPortCount); ++k)
        if (raid.members[k].present == 1)
            members << tr("%1").arg(k);
    const QString values[4] = {levelName(raid), status, ChartRow::capacity(raid.size), members.join(", ")};
    const QColor colors[4] = {Qt::blue, stateColor(raid.state), Qt::blue, Qt::blue};
    addLabelledRows(kRaidRowLabels, values, colors);
}

// port must be below kPortCount, which showItemInfo checks. For a RAID member the last row shows
// the space that diskSpaceInRaids returns; for the other disk kinds it shows the whole capacity at
// 100%.
void RaidDiskPage::showDiskInfo(int controller, int port, int kind)
{
    const CONTROLLER_INFO& info = m_records[controller].info;
    const DISK_PORT& disk = info.ports[port];
    QString capacity = ChartRow::capacity(disk.capacity);
    QColor capacityColor = Qt::blue;
    if (disk.backupSupport == 0) {
        capacity += QStringLiteral(" (Not support Backup)");
        capacityColor = Qt::red;
    }
    QString unused;
    if (kind == kSelectMember) {
        const uint32_t free = g_RaidAPI.diskSpaceInRaids(info, static_cast<uint8_t>(port), nullptr, nullptr, nullptr,
                                                         nullptr, nullptr);
        // A disk that reads a capacity of 0 has no share to show: 0%.
        const uint32_t percent = disk.capacity == 0 ? 0 : static_cast<uint32_t>(uint64_t{free} * 100 / disk.capacity);
        // The percentage is formed in 64 bits because free * 100 passes 32 bits from 42949673 on.
        // The division rounds down: 999 of 1000 gives 99%.
        unused = ChartRow::capacity(free) + tr(" (%1%)").arg(percent);
    } else {
        unused = ChartRow::capacity(disk.capacity) + QStringLiteral(" ( 100% )");
    }
    const QString values[4] = {field(disk.model, 40), field(disk.serial, 20), capacity, unused};
    const QColor colors[4] = {Qt::blue, Qt::blue, capacityColor, Qt::blue};
    addLabelledRows(kDiskRowLabels, values, colors);
}

// Updates one RAID between full refreshes without rebuilding the tree. The record is copied, and
// it is stored even if another item is selected. The status cell is rewritten only while this RAID
// is selected and rebuilding and the table has that row.
void RaidDiskPage::slotUpdateRebuildProgress(unsigned char controller, unsigned char raidSlot, RAID_PORT* record)
{
    if (!record || controller >= corvan::kMaxControllers || raidSlot >= corvan::kRaidSlotCount)
        return;
    RAID_PORT& stored = m_records[controller].info.raids[raidSlot];
    stored = *record;
    if (m_selectionKey.size() != kKeyLength || keyByte(m_selectionKey, 0) != kSelectRaid ||
        keyByte(m_selectionKey, 1) != controller || keyByte(m_selectionKey, 2) != raidSlot ||
        !isRebuildingState(stored.state) || m_table->rowCount() < 2)
        return;
    const QString text = tr("%1 (%2%)")
                             .arg(StatusTextTables::raidStatusName(stored.state))
                             .arg(g_RaidAPI.rebuildPercent(controller, raidSlot));
    auto* item = new QTableWidgetItem(text);
    item->setFont(cellFont(false));
    item->setForeground(Qt::darkGreen);
    item->setFlags(Qt::NoItemFlags);
    m_table->setItem(1, 2, item);
}

// --- Disk-layout chart ----------------------------------------------------------

void RaidDiskPage::hideChart()
{
    // The widgets are reused from one selection to the next, so a drawing starts with all of them
    // hidden and shows just what it needs.
    for (auto& row : m_cells)
        for (DiskChart* cell : row)
            cell->hide();
    m_pie->hide();
    for (int i = 0; i < kLegendLines; ++i) {
        m_legendChips[i]->hide();
        m_legendLabels[i]->hide();
    }
}

void RaidDiskPage::drawDiskMap(const QByteArray& key)
{
    if (!isValidKey(key))
        return;
    hideChart();
    const int controller = keyByte(key, 1);
    if (controller >= corvan::kMaxControllers)
        return;
    switch (keyByte(key, 0)) {
    case kSelectController:
        drawControllerRows(controller);
        break;
    case kSelectRaid:
        if (keyByte(key, 2) < corvan::kRaidSlotCount)
            drawRaidRows(controller, keyByte(key, 2));
        break;
    case kSelectMember:
        if (keyByte(key, 5) < corvan::kPortCount)
            drawMemberPie(controller, keyByte(key, 5));
        break;
    case kSelectSingleMemberDisk:
    case kSelectSingleDisk:
        if (keyByte(key, 5) < corvan::kPortCount)
            drawSingleDisk(controller, keyByte(key, 5));
        break;
    default:
        break;
    }
}

// The widget is chosen by port, the row on screen by place: port 5 as the third disk uses
// m_cells[5][0] at kChartTop + 2 * kRowPitch. Callers check the port first.
void RaidDiskPage::drawDiskCell(int controller, int port, int place)
{
    ChartRow::paintDiskCell(m_cells[port][0], port, m_records[controller].info.ports[port].capacity, kChartLeft,
                            kChartTop + ChartRow::kRowPitch * place);
}

void RaidDiskPage::drawControllerRows(int controller)
{
    const CONTROLLER_INFO& info = m_records[controller].info;
    DISK_LIST disks;
    const int n = g_RaidAPI.listDisks(info, &disks);
    for (int i = 0; i < n; ++i) {
        const int port = disks.portNumbers[i];
        // i is also the place on screen, so a port skipped here leaves its row empty.
        if (port >= corvan::kPortCount)
            continue;
        drawDiskCell(controller, port, i);
        ChartRow::Membership a, b;
        if (info.ports[port].state == corvan::kPortRaidMember) {
            a = ChartRow::membershipOf(info, port, 0);
            b = ChartRow::membershipOf(info, port, 1);
        }
        ChartRow::paintRowCells(m_cells[port], info, ChartRow::layout(info.ports[port].capacity, a, b, false),
                                kChartAreaLeft, kChartTop + ChartRow::kRowPitch * i, true);
    }
}

// place advances only for members that are drawn, so an absent member leaves no gap between the
// rows.
void RaidDiskPage::drawRaidRows(int controller, int raidSlot)
{
    const CONTROLLER_INFO& info = m_records[controller].info;
    const RAID_PORT& raid = info.raids[raidSlot];
    int place = 0;
    for (int k = 0; k < qMin<int>(raid.memberCount, corvan::kPortCount); ++k) {
        const corvan::RAID_MEMBER& member = raid.members[k];
        if (member.present == 0 || member.port >= corvan::kPortCount)
            continue;
        const int port = member.port;
        drawDiskCell(controller, port, place);
        // The disk's share in this RAID is built from the member record and marked as highlighted.
        // membershipSlot decides whether it goes first or second; the disk's other membership is
        // looked up for the remaining position.
        ChartRow::Membership self;
        self.valid = true;
        self.raidSlot = static_cast<uint8_t>(raidSlot);
        self.member = static_cast<uint8_t>(k);
        self.size = member.size;
        self.offset = member.offset;
        self.highlighted = true;
        QList<ChartRow::Cell> cells;
        if (member.membershipSlot == 0)
            cells = ChartRow::layout(info.ports[port].capacity, self, ChartRow::membershipOf(info, port, 1), true);
        else if (member.membershipSlot == 1)
            cells = ChartRow::layout(info.ports[port].capacity, ChartRow::membershipOf(info, port, 0), self, true);
        ChartRow::paintRowCells(m_cells[port], info, cells, kChartAreaLeft, kChartTop + ChartRow::kRowPitch * place,
                                true);
        ++place;
    }
}

// i must be below kLegendLines. Lines are 20 pixels apart, so i = 2 puts the chip at y 195. The
// label starts 2 pixels higher and is 5 taller, which brings both to nearly the same middle.
void RaidDiskPage::drawLegend(int i, const QBrush& brush, const QString& text)
{
    m_legendChips[i]->setShape(DiskChart::Rectangle, QRect(0, 0, 15, 15), false);
    m_legendChips[i]->setBrush(brush, false);
    m_legendChips[i]->setGeometry(kLegendLeft, 155 + 20 * i, 15, 15);
    m_legendChips[i]->show();
    m_legendLabels[i]->setText(text);
    m_legendLabels[i]->setGeometry(418, 153 + 20 * i, 170, 20);
    m_legendLabels[i]->show();
}

// Shares the circle out in degrees. With a capacity of 1000, A at 250 and B at 500, A starts at 0
// and spans 90, B starts at 90 and spans 180, and the unused rest starts at 270 and spans 90. A
// disk without a valid membership gets no pie.
void RaidDiskPage::drawMemberPie(int controller, int port)
{
    const CONTROLLER_INFO& info = m_records[controller].info;
    const uint32_t cap = info.ports[port].capacity;
    ChartRow::Membership a = ChartRow::membershipOf(info, port, 0);
    ChartRow::Membership b = ChartRow::membershipOf(info, port, 1);
    if (!a.valid && b.valid)
        std::swap(a, b);  // B alone takes A's place, from angle 0
    if (!a.valid)
        return;
    // A disk that reads no capacity cannot be shared out: its sets take it all.
    auto degrees = [cap](uint32_t size) {
        // size * 360 passes 32 bits from 11930465 on, hence the wider type. Degrees are rounded
        // down and capped at a full circle.
        return cap == 0 ? 360 : static_cast<int>(qMin<uint64_t>(uint64_t{size} * 360 / cap, 360));
    };
    auto legendText = [&](const ChartRow::Membership& m) {
        return tr("%1 - %2").arg(levelName(info.raids[m.raidSlot])).arg(ChartRow::capacity(m.size));
    };
    int starts[3] = {};
    int spans[3] = {};
    QBrush brushes[3];
    QString labels[3];
    int count = 0;
    // Called at most three times below, for A, B and the unused rest, which is as much as the
    // arrays and DiskChart::kMaxPieSegments hold.
    auto add = [&](int start, int span, const QBrush& brush, const QString& label) {
        starts[count] = start;
        spans[count] = span;
        brushes[count] = brush;
        labels[count] = label;
        ++count;
    };
    const int shareA = degrees(a.size);
    add(0, b.valid || cap != a.size ? shareA : 360, radialBrush(a.raidSlot), legendText(a));
    if (b.valid) {
        const uint32_t rest = cap - a.size - b.size;
        const int shareB = degrees(b.size);
        if (rest != 0) {
            add(shareA, shareB, radialBrush(b.raidSlot), legendText(b));
            add(shareA + shareB, 360 - shareA - shareB, unusedBrush(),
                tr("Disk(Unused) - %1").arg(ChartRow::capacity(rest)));
        } else {
            // The last slice takes what is left of 360 instead of its own share, so rounding
            // leaves no gap: of 1000, A with 333 gets 119 degrees and B with 667 gets 241, not
            // 240.
            add(shareA, 360 - shareA, radialBrush(b.raidSlot), legendText(b));
        }
    } else if (cap != a.size) {
        add(shareA, 360 - shareA, unusedBrush(), tr("Disk(Unused) - %1").arg(ChartRow::capacity(cap - a.size)));
    }
    m_pie->setShape(DiskChart::PieSegments, QRect(QPoint(5, 5), QPoint(184, 184)), false);
    m_pie->setPieSegments(starts, spans, brushes, count, false);
    m_pie->setGeometry(190, 150, 190, 190);
    m_pie->show();
    for (int i = 0; i < count; ++i)
        drawLegend(i, brushes[i], labels[i]);
}

// Draws a disk shown on its own as a full circle with one legend line, its whole capacity counted
// as unused. The shape is set again because drawMemberPie leaves the same widget on pie segments.
void RaidDiskPage::drawSingleDisk(int controller, int port)
{
    m_pie->setShape(DiskChart::Ellipse, QRect(QPoint(5, 5), QPoint(184, 184)), false);
    m_pie->setBrush(unusedBrush(), false);
    m_pie->setGeometry(190, 150, 190, 190);
    m_pie->show();
    drawLegend(0, unusedBrush(),
               tr("Disk(Unused) - %1").arg(ChartRow::capacity(m_records[controller].info.ports[port].capacity)));
}
