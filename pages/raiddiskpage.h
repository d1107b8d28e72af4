// RaidDiskPage: the RAID and disk page. A tree of every controller with its
// RAID sets, member disks, one-member entries and single disks; for the
// selected item an information table and a disk-layout chart. The page works
// on its own copy of the model's records and exchanges the selected item
// with the other pages as a SelectionKey.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QWidget>

#include "ostrel_raid_api.h"

class DiskChart;
class QLabel;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

class RaidDiskPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChartRows = 5;
    static constexpr int kChartColumns = 5;
    static constexpr int kLegendLines = 3;

    RaidDiskPage(QPixmap* background, unsigned char controller, unsigned char raid, QWidget* parent = nullptr);
    ~RaidDiskPage() override;

    void buildTree(const QByteArray& key, bool fromConstructor, bool fallback);
    void selectTreeItem(const QByteArray& key);
    void showItemInfo(const QByteArray& key);
    void drawDiskMap(const QByteArray& key);

    // The page's parts, for the main window's layout checks and the tests.
    QTreeWidget* tree() const { return m_tree; }
    QTableWidget* informationTable() const { return m_table; }
    QLabel* caption() const { return m_caption; }
    DiskChart* chartCell(int row, int column) const { return m_cells[row][column]; }
    DiskChart* pieCell() const { return m_pie; }
    DiskChart* legendChip(int i) const { return m_legendChips[i]; }
    QLabel* legendLabel(int i) const { return m_legendLabels[i]; }
    QByteArray selectionKey() const { return m_selectionKey; }

Q_SIGNALS:
    void SelectedTreeItemChanged(QByteArray key);

public Q_SLOTS:
    void slotUpdateData();
    void slotRefreshGUIData(bool fallback);
    void slotUpdateSelectedInfo(QByteArray key);
    void slotUpdateRebuildProgress(unsigned char controller, unsigned char raidSlot, RAID_PORT* record);

private:

    void createLayout();
    void createChartCells();
    void copyModelRecords();
    void showNoControllers();
    void hideChart();
    QTreeWidgetItem* addTreeItem(QTreeWidgetItem* parent, const QString& text, const char* icon,
                                 const QByteArray& key);
    bool matchTreeItem(QTreeWidgetItem* item, const QByteArray& key, bool fromConstructor);
    void addControllerItems(int controller, const QByteArray& key, bool fromConstructor, bool& matched);
    void selectFallback(const QByteArray& key);
    void makeCurrentByProgram(QTreeWidgetItem* item);

    void resetTable();
    void addTableRow(int row, const QStringList& texts, const QList<QColor>& colors);
    void addLabelledRows(const char* const labels[4], const QString values[4], const QColor colors[4]);
    void showControllerInfo(int controller);
    void showRaidInfo(int controller, int raidSlot);
    void showDiskInfo(int controller, int port, int kind);

    void drawControllerRows(int controller);
    void drawRaidRows(int controller, int raidSlot);
    void drawMemberPie(int controller, int port);
    void drawSingleDisk(int controller, int port);
    void drawDiskCell(int controller, int port, int place);
    void drawLegend(int i, const QBrush& brush, const QString& text);

    QPixmap* m_background = nullptr;
    class QLabel* m_title = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTableWidget* m_table = nullptr;
    DiskChart* m_cells[kChartRows][kChartColumns] = {};
    DiskChart* m_pie = nullptr;
    DiskChart* m_legendChips[kLegendLines] = {};
    QLabel* m_legendLabels[kLegendLines] = {};
    QLabel* m_splitter = nullptr;
    QLabel* m_caption = nullptr;
    QByteArray m_selectionKey;
    bool m_programSelection = true;
    QMutex m_pageLock;
    int32_t m_controllerCount = 0;
    CONTROLLER_RECORD m_records[corvan::kMaxControllers] = {};
};
