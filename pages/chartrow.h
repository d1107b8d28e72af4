// The row layout that both disk charts share: a disk cell, then the RAID
// and unused cells that show how the disk's space is divided, packed from a
// running position at fixed widths.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "ostrel_raid_api.h"

class DiskChart;

namespace ChartRow {

constexpr int kRowHeight = 40;
constexpr int kRowPitch = 45;
constexpr int kDiskCellWidth = 100;
constexpr int kAreaGap = 5;  // between the disk cell and the area right of it

// One membership of a disk that names a RAID set of more than one member
// whose member entry names this disk and this membership slot back.
struct Membership {
    bool valid = false;
    uint8_t raidSlot = 0;
    uint8_t member = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    bool highlighted = false;
};
Membership membershipOf(const CONTROLLER_INFO& info, int port, int membershipSlot);

struct Cell {
    enum Kind { Raid, Unused, NewVolume };
    Kind kind = Unused;
    int column = 1;
    int width = 0;
    uint32_t amount = 0;   // unused amount, or the member's size
    uint8_t raidSlot = 0;
    int memberNumber = 0;
    bool highlighted = false;
};

// The cells right of a disk of capacity `cap` with memberships a and b
// (either may be invalid). A zero lead in front of a second membership is
// left out when `dropZeroLead` is set.
QList<Cell> layout(uint32_t cap, const Membership& a, const Membership& b, bool dropZeroLead);

// Paints the grey disk cell of `port` with its capacity and places it.
void paintDiskCell(DiskChart* cell, int port, uint32_t cap, int left, int top);
// Paints and places the cells of one row from `areaLeft`; `setPens` gives
// RAID cells and the first two unused columns their outline.
void paintRowCells(DiskChart* const row[5], const CONTROLLER_INFO& info, const QList<Cell>& cells, int areaLeft,
                   int top, bool setPens);

QString capacity(uint32_t units);

}  // namespace ChartRow
