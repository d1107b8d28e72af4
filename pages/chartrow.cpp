/*
 * Works out how a disk's space is divided and paints it as one row of DiskChart widgets.
 * membershipOf reads one of a disk's two memberships and accepts it only if disk and set agree,
 * layout turns the two results into cells with a column and a width, and paintRowCells paints each
 * cell into the widget of its column and sets them side by side.
 */
#include "chartrow.h"

#include <QCoreApplication>
#include <QLinearGradient>

#include "diskchart.h"
#include "status_text_tables.h"

namespace ChartRow {
namespace {

// The widths are fixed and show order, not proportion. A full area is 294 wide: 110 + 184 for one
// set and the rest, 110 + 110 + 74 for two areas and a trailing one, 110 + 30 + 110 + 44 when a
// gap lies between two sets.
constexpr int kFirstAreaWidth = 110;
constexpr int kWholeAreaWidth = 294;
constexpr int kGapWidth = 30;

QString translated(const char* text)
{
    return QCoreApplication::translate("DiskChart", text);
}

QBrush unusedBrush()
{
    return QBrush(QColor("yellowgreen"), Qt::Dense3Pattern);
}

QBrush raidBrush(uint8_t raidSlot)
{
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, StatusTextTables::raidColor(raidSlot));
    gradient.setColorAt(1.0, QColor("cornsilk"));
    return QBrush(gradient);
}

Cell unused(int column, int width, uint32_t amount)
{
    return Cell{Cell::Unused, column, width, amount, 0, 0, false};
}

Cell raid(int column, const Membership& m)
{
    return Cell{Cell::Raid, column, kFirstAreaWidth, m.size, m.raidSlot, m.member, m.highlighted};
}

void place(DiskChart* cell, int left, int top, int width)
{
    cell->setGeometry(left, top, width, kRowHeight);
    cell->show();
}

void paintRaidCell(DiskChart* cell, const CONTROLLER_INFO& info, const Cell& c, bool setPens)
{
    QString name;
    COstrelRaidAPI::swappedString(info.raids[c.raidSlot].name, name, 40);
    cell->setShape(DiskChart::Rectangle, QRect(0, 0, c.width, kRowHeight), false);
    cell->setBrush(raidBrush(c.raidSlot), false);
    if (setPens) {
        cell->setPenColor(QColor(c.highlighted ? "darkred" : "darkslateblue"), false);
        cell->setPenStyle(c.highlighted ? 3 : 2, c.highlighted ? Qt::DashDotLine : Qt::SolidLine, false);
    }
    cell->setText(translated("%1\n(M%2) %3").arg(name).arg(c.memberNumber).arg(capacity(c.amount)), false);
}

void paintNewVolumeCell(DiskChart* cell, const Cell& c)
{
    cell->setShape(DiskChart::Rectangle, QRect(0, 0, c.width, kRowHeight), false);
    cell->setBrush(QBrush(Qt::red, Qt::Dense5Pattern), false);
    cell->setText(translated("%1\n(M%2) %3").arg(translated("New Volume")).arg(c.memberNumber).arg(capacity(c.amount)),
                  false);
}

void paintUnusedCell(DiskChart* cell, const Cell& c, bool setPens)
{
    cell->setShape(DiskChart::Rectangle, QRect(0, 0, c.width, kRowHeight), false);
    cell->setBrush(unusedBrush(), false);
    if (setPens && c.column <= 2) {
        cell->setPenColor(QColor("darkslateblue"), false);
        cell->setPenStyle(2, Qt::SolidLine, false);
    }
    cell->setText(translated("Unused\n%1").arg(capacity(c.amount)), false);
}

}  // namespace

QString capacity(uint32_t units)
{
    QString text;
    COstrelRaidAPI::capacityText(0, units, text);
    return text;
}

// A claim that fails any check yields the default Membership, whose valid is false, and layout
// then treats the disk as having none there.
Membership membershipOf(const CONTROLLER_INFO& info, int port, int membershipSlot)
{
    Membership m;
    if (port < 0 || port >= corvan::kPortCount)
        return m;
    const DISK_PORT& disk = info.ports[port];
    const uint8_t flag = membershipSlot == 0 ? disk.firstFlag : disk.secondFlag;
    const uint8_t raidSlot = membershipSlot == 0 ? disk.firstRaidSlot : disk.secondRaidSlot;
    const uint8_t member = membershipSlot == 0 ? disk.firstMemberIndex : disk.secondMemberIndex;
    // Indexes come from the controller: one beyond the tables names nothing.
    if (flag == 0 || raidSlot >= corvan::kRaidSlotCount || member >= corvan::kPortCount)
        return m;
    const RAID_PORT& set = info.raids[raidSlot];
    const corvan::RAID_MEMBER& entry = set.members[member];
    // The set must name the disk back in the same membership slot: if port 1 claims to be member 0
    // but that entry holds port 0, the claim is dropped.
    if (set.existence != corvan::kSlotRaidSet || set.memberCount <= 1 || entry.port != port ||
        entry.membershipSlot != membershipSlot)
        return m;
    m.valid = true;
    m.raidSlot = raidSlot;
    m.member = member;
    m.size = entry.size;
    m.offset = entry.offset;
    return m;
}

// Expects b to lie behind a and both to lie within cap, because the differences are unsigned. With
// cap 1000, a of size 400 and b of size 300 at offset 500, the cells are set a, a gap of 100 in
// column 4, set b, and 200 unused in column 3.
QList<Cell> layout(uint32_t cap, const Membership& a, const Membership& b, bool dropZeroLead)
{
    QList<Cell> cells;
    if (a.valid && b.valid) {
        cells << raid(1, a);
        const uint32_t gap = b.offset - a.size;
        if (gap != 0)
            cells << unused(4, kGapWidth, gap);
        cells << raid(2, b);
        const uint32_t trailing = cap - b.offset - b.size;
        // 44 and the gap's 30 make up the 74 used without a gap, so the row ends at the same
        // place.
        if (trailing != 0)
            cells << unused(3, gap != 0 ? 44 : 74, trailing);
    } else if (a.valid) {
        cells << raid(1, a);
        if (cap - a.size != 0)
            cells << unused(2, kWholeAreaWidth - kFirstAreaWidth, cap - a.size);
    } else if (b.valid) {
        // A lone second membership keeps the first column for the space in front of it, even if
        // that is 0, unless the caller asks to drop it; the set then starts at the area's left
        // edge.
        if (!dropZeroLead || b.offset != 0)
            cells << unused(1, kFirstAreaWidth, b.offset);
        cells << raid(2, b);
        const uint32_t trailing = cap - b.offset - b.size;
        if (trailing != 0)
            cells << unused(3, 74, trailing);
    } else {
        cells << unused(1, kWholeAreaWidth, cap);
    }
    return cells;
}

void paintDiskCell(DiskChart* cell, int port, uint32_t cap, int left, int top)
{
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, QColor("#616161"));
    gradient.setColorAt(0.5, QColor("#505050"));
    gradient.setColorAt(0.6, QColor("#434343"));
    gradient.setColorAt(1.0, QColor("#656565"));
    cell->setShape(DiskChart::Rectangle, QRect(0, 0, kDiskCellWidth, kRowHeight), false);
    cell->setBrush(QBrush(gradient), false);
    cell->setPenColor(Qt::white, false);
    cell->setPixmapText(QPixmap(QStringLiteral(":/Images/NormalDisk.png")),
                        translated("Disk%1\n%2").arg(port).arg(capacity(cap)), false);
    place(cell, left, top, kDiskCellWidth);
}

// The order in the list, not the column number, decides the place from left to right. Widgets of
// columns that the list leaves out are not touched, so the caller has to hide the old row
// beforehand.
void paintRowCells(DiskChart* const row[5], const CONTROLLER_INFO& info, const QList<Cell>& cells, int areaLeft,
                   int top, bool setPens)
{
    int position = areaLeft;
    for (const Cell& c : cells) {
        DiskChart* cell = row[c.column];
        if (c.kind == Cell::Raid)
            paintRaidCell(cell, info, c, setPens);
        else if (c.kind == Cell::NewVolume)
            paintNewVolumeCell(cell, c);
        else
            paintUnusedCell(cell, c, setPens);
        place(cell, position, top, c.width);
        position += c.width;
    }
}

}  // namespace ChartRow
