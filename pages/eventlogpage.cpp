#include "eventlogpage.h"

EventLogPage::EventLogPage(QPixmap* background, QWidget* parent) : QWidget(parent), m_background(background) {}
EventLogPage::~EventLogPage() = default;
void EventLogPage::loadEventLogFile() {}
void EventLogPage::appendPendingEvents() {}
void EventLogPage::slotRefreshGUIData(bool) {}
void EventLogPage::slotClearEvent() {}
void EventLogPage::slotSaveToFile() {}
