#include "raiddiskpage.h"

RaidDiskPage::RaidDiskPage(QPixmap* background, unsigned char, unsigned char, QWidget* parent)
    : QWidget(parent), m_background(background)
{
}
RaidDiskPage::~RaidDiskPage() = default;
void RaidDiskPage::buildTree(const QByteArray&, bool, bool) {}
void RaidDiskPage::selectTreeItem(const QByteArray&) {}
void RaidDiskPage::showItemInfo(const QByteArray&) {}
void RaidDiskPage::drawDiskMap(const QByteArray&) {}
void RaidDiskPage::slotUpdateData() {}
void RaidDiskPage::slotRefreshGUIData(bool) {}
void RaidDiskPage::slotUpdateSelectedInfo(QByteArray) {}
void RaidDiskPage::slotUpdateRebuildProgress(unsigned char, unsigned char, RAID_PORT*) {}
