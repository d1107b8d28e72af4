/*
 * Shows the log file's entries as table rows and keeps rows, file and buttons in step. The
 * constructor reads the file once; later refreshes add the events handed over by g_RaidAPI at the
 * end of the table. Both paths go through entryTexts and setRowTexts, so old and new rows share
 * one column layout. Saving copies the log file, not the table. Clearing empties the table,
 * deletes the file and disables the buttons until new events are appended.
 */
#include "eventlogpage.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include "event_log.h"
#include "ostrel_raid_api.h"
#include "pagedialogs.h"
#include "skinfont.h"
#include "status_text_tables.h"

namespace {

constexpr int kColumnCount = 5;
// Widths for an empty table; once rows are loaded or appended, resizeColumnsToContents replaces
// them.
const int kColumnWidths[kColumnCount] = {35, 100, 100, 60, 380};
const char kHeaderStyle[] =
    "QHeaderView::section {background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #616161, stop: 0.5 "
    "#505050, stop: 0.6 #434343, stop:1 #656565);color: white;padding-left: 4px;border: 1px solid #6c6c6c;}";

}  // namespace

EventLogPage::EventLogPage(QPixmap* background, QWidget* parent) : QWidget(parent), m_background(background)
{
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    const QString title = QStringLiteral("<h3><font face=\"%1\" color=blue>Event Log</font></h3>");
    m_title = new QLabel(title.arg(skinFontFaceList()), this);
    m_title->setGeometry(35, 8, 300, 24);
    m_title->show();

    m_table = new QTableWidget(0, kColumnCount, this);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalHeaderLabels({tr("No."), tr("Issued Module"), tr("Date"), tr("Type"), tr("Message")});
    for (int c = 0; c < kColumnCount; ++c)
        m_table->setColumnWidth(c, kColumnWidths[c]);
    m_table->horizontalHeader()->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    m_table->setStyleSheet(QStringLiteral("background-color: #98CACB"));
    // Needs only the table, so it can run before the buttons exist; setButtonsEnabled has to wait
    // until both do.
    loadEventLogFile();
    // With the default 609 x 391 the table ends at y 367 (32 + 335) and the buttons start at 369.
    m_table->setGeometry(0, 32, size.width() - 18, size.height() - 56);
    m_table->show();

    const QFont font = skinFont(9, QFont::Bold);
    m_saveButton = new QPushButton(tr("&Save To File"), this);
    m_saveButton->setFont(font);
    m_saveButton->setToolTip(tr("Save the event logs to a file..."));
    connect(m_saveButton, &QPushButton::clicked, this, &EventLogPage::slotSaveToFile);
    m_saveButton->setGeometry(size.width() - 208, size.height() - 22, 100, 22);
    m_clearButton = new QPushButton(tr("&Clear"), this);
    m_clearButton->setFont(font);
    m_clearButton->setToolTip(tr("Clear all the event logs..."));
    connect(m_clearButton, &QPushButton::clicked, this, &EventLogPage::slotClearEvent);
    m_clearButton->setGeometry(size.width() - 100, size.height() - 22, 80, 22);
    setButtonsEnabled(m_table->rowCount() > 0);
    m_saveButton->show();
    m_clearButton->show();
}

EventLogPage::~EventLogPage() = default;

QString EventLogPage::logFilePath() const
{
    return g_RaidAPI.eventLogPath();
}

void EventLogPage::setButtonsEnabled(bool enabled)
{
    m_saveButton->setEnabled(enabled);
    m_clearButton->setEnabled(enabled);
}

// texts holds one entry per column; value() gives an empty string for a missing one. The table
// takes ownership of each new item and deletes the one it replaces.
void EventLogPage::setRowTexts(int row, const QStringList& texts)
{
    const QFont font = skinFont(8);
    for (int c = 0; c < kColumnCount; ++c) {
        auto* item = new QTableWidgetItem(texts.value(c));
        item->setFont(font);
        item->setFlags(Qt::ItemIsEnabled);
        if (c < 4)
            item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, c, item);
    }
}

// Source, time, level and message, as the log file keeps them.
QStringList EventLogPage::entryTexts(const EventLogEntry& entry)
{
    return {entry.source, entry.time.toString(EventLog::kTimeFormat), StatusTextTables::eventLevelName(entry.level),
            entry.message};
}

void EventLogPage::loadEventLogFile()
{
    int i = 0;
    for (const EventLogEntry& entry : EventLog::readFile(logFilePath())) {
        // Existing rows are overwritten from the top; a row is inserted only where none is left.
        if (m_table->rowCount() < i + 1)
            m_table->insertRow(i);
        setRowTexts(i, QStringList{tr("%1.").arg(i + 1)} + entryTexts(entry));
        ++i;
    }
    if (i > 0)
        m_table->resizeColumnsToContents();
}

// Events of this run show as they will after a restart, read from the file.
void EventLogPage::appendPendingEvents()
{
    const QList<EventLogEntry> entries = g_RaidAPI.takePendingEvents();
    if (entries.isEmpty())
        return;
    int n = m_table->rowCount();
    // Has to be read before the loop adds rows, as the table is no longer empty afterwards.
    const bool refill = n == 0;
    for (const EventLogEntry& entry : entries) {
        m_table->insertRow(n);
        setRowTexts(n, QStringList{tr("%1").arg(n + 1)} + entryTexts(EventLog::asWritten(entry)));
        ++n;
    }
    m_table->resizeColumnsToContents();
    if (refill) {
        // The table kept where the user had scrolled the cleared lines to.
        m_table->horizontalScrollBar()->setValue(m_table->horizontalScrollBar()->minimum());
    }
    // Both buttons are switched together, so the state of one stands for both. They are disabled
    // here after a clear or a start without entries.
    if (!m_clearButton->isEnabled())
        setButtonsEnabled(true);
}

void EventLogPage::slotRefreshGUIData(bool)
{
    appendPendingEvents();
}

void EventLogPage::slotSaveToFile()
{
    // The button is disabled while there are no rows, but the slot is public and can be called
    // without it.
    if (m_table->rowCount() == 0) {
        PageDialogs::warning(this, tr("Event Log Viewer"), tr("No event logs!"));
        return;
    }
    const QString target = PageDialogs::saveFileName(this, tr("Save the event logs to a file"), g_RaidAPI.appDir(),
                                                     tr("Log file (*.log *.txt)"));
    if (target.isEmpty())
        return;
    // Checked before the target is touched, so that a missing log does not cost the user the file
    // they chose to replace.
    if (!QFile::exists(logFilePath())) {
        PageDialogs::critical(this, tr("Event Log Viewer"), tr("Fail to save the event logs!"));
        return;
    }
    // The save dialog has already asked whether to replace the file.
    if (QFile::exists(target))
        QFile::remove(target);
    // QFile::copy does not overwrite, so if the removal above failed, the copy fails too and is
    // reported here.
    if (!QFile::copy(logFilePath(), target))
        PageDialogs::critical(this, tr("Event Log Viewer"), tr("Fail to save the event logs!"));
}

void EventLogPage::slotClearEvent()
{
    if (!PageDialogs::confirm(this, tr("Event Log Viewer"),
                              tr("Pressing <Clear> button will result in all previous event logs being deleted "
                                 "permanently.\nDo you want to continue it?")))
        return;
    if (m_table->rowCount() == 0) {
        PageDialogs::warning(this, tr("Event Log Viewer"), tr("No event logs!"));
        return;
    }
    m_table->clearContents();
    // clearContents drops the items but leaves the rows. Removing from the last one up keeps the
    // remaining indexes valid.
    for (int row = m_table->rowCount() - 1; row >= 0; --row)
        m_table->removeRow(row);
    // Without this the next page built would read the cleared entries back from the file.
    if (QFile::exists(logFilePath()))
        QFile::remove(logFilePath());
    setButtonsEnabled(false);
}
