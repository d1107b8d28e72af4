#include "configurationpage.h"

ConfigurationPage::ConfigurationPage(QPixmap* background, unsigned char controller, QWidget* parent)
    : QWidget(parent), m_background(background), m_controller(controller)
{
}
ConfigurationPage::~ConfigurationPage() { m_worker.wait(); }
void ConfigurationPage::updateConfigTable(bool, unsigned char, int, bool) {}
void ConfigurationPage::updateModeView(bool, unsigned char, int, bool) {}
void ConfigurationPage::updateModeButtons(unsigned char, int) {}
void ConfigurationPage::drawStatusChart(bool, unsigned char, int, bool) {}
void ConfigurationPage::disableConfigButtons() {}
void ConfigurationPage::slotSelectRaid0() {}
void ConfigurationPage::slotSelectRaid1() {}
void ConfigurationPage::slotSelectRaidJBOD() {}
void ConfigurationPage::slotSelectNonRaid() {}
void ConfigurationPage::slotCheckButtonPressed(int) {}
void ConfigurationPage::slotChangePassword() {}
void ConfigurationPage::slotCancel() {}
void ConfigurationPage::slotConfigureRaid() {}
void ConfigurationPage::slotRefreshGUIData(bool) {}
void ConfigurationPage::slotUpdateSelectedInfo(QByteArray) {}
void ConfigurationPage::slotUpdateFinish(bool, int) {}
void ConfigurationPage::slotControllerChanged(int) {}
