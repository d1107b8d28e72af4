// EventLogPage: the manager's event log as a table. It reads the event log
// file once when it is built, appends the events the model collects later,
// saves a copy of the log file and clears the log.
#pragma once

#include <QWidget>

struct EventLogEntry;
class QLabel;
class QPushButton;
class QTableWidget;

class EventLogPage : public QWidget {
    Q_OBJECT
public:
    explicit EventLogPage(QPixmap* background, QWidget* parent = nullptr);
    ~EventLogPage() override;

    void loadEventLogFile();
    void appendPendingEvents();

    QTableWidget* logTable() const { return m_table; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* clearButton() const { return m_clearButton; }

public Q_SLOTS:
    void slotRefreshGUIData(bool fallback);
    void slotClearEvent();
    void slotSaveToFile();

private:
    QString logFilePath() const;
    static QStringList entryTexts(const EventLogEntry& entry);
    void setRowTexts(int row, const QStringList& texts);
    void setButtonsEnabled(bool enabled);

    QPixmap* m_background = nullptr;
    QLabel* m_title = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_clearButton = nullptr;
};
