// The two threads that do the controller work away from the GUI thread:
// StateMonitorThread watches the controllers for the life of the main
// window; ConfigureRaidThread carries out one create-or-delete request.
// Both work only through g_RaidAPI.
#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ostrel_raid_api.h"

Q_DECLARE_METATYPE(CORVAN_EVENTINFO*)

class StateMonitorThread : public QThread {
    Q_OBJECT
public:
    explicit StateMonitorThread(QObject* parent = nullptr);
    ~StateMonitorThread() override;

    // QThread::wait, with the end of run also made known to
    // ThreadSanitizer (Qt's own join is not instrumented).
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long milliseconds) { return wait(QDeadlineTimer(milliseconds)); }

    // Ends every sleep at once and sets the library's stop word, so that a
    // scan, change check or event poll in progress ends after the exchange
    // it is in; the thread emits nothing more and returns from run. A wait
    // that sees the thread ended withdraws the stop word.
    void requestStop();
    bool stopRequested() const;

    // A receiver of controllerStateChanged takes the report here: the first
    // taker gets the array, every later take of the same pointer gets null.
    // Reports that nobody took are freed with the thread object.
    std::unique_ptr<CORVAN_EVENTINFO[]> takeReport(CORVAN_EVENTINFO* records);
    int outstandingReports() const;

    // One poll cycle (run repeats it until a stop is requested); false when
    // it ended because of a stop request.
    bool runCycle();

Q_SIGNALS:
    void controllerStateChanged(bool ok, CORVAN_EVENTINFO* records, int count);
    void RebuildProgressChanged(unsigned char controller, unsigned char raidSlot);
    void createSystemTrayIcon();
    // A cycle has ended (not emitted after a stop); its reports came before.
    void cycleEnded();

protected:
    void run() override;
    // Waits `milliseconds` or until a stop is requested; false on a stop.
    virtual bool pause(int milliseconds);

private:
    bool offerTrayIcon();
    bool reportDriveChange();
    bool pollControllers();
    bool bringRecordUpToDate(int controller, int32_t kind, const CONTROLLER_EVENT events[], int32_t count);
    bool emitReport(bool ok, std::vector<CORVAN_EVENTINFO> report);
    void refreshSmartData();
    // Runs `read` for each controller; false when a stop request came first.
    bool forEachController(const std::function<void(int)>& read);

    int m_trayAttempts = 1;
    mutable QMutex m_stopMutex;
    QWaitCondition m_stopCondition;
    bool m_stop = false;

    mutable QMutex m_reportMutex;
    std::map<CORVAN_EVENTINFO*, std::unique_ptr<CORVAN_EVENTINFO[]>> m_reports;
};

class ConfigureRaidThread : public QThread {
    Q_OBJECT
public:
    enum Operation : int32_t { Create = 1, Delete = 2 };

    explicit ConfigureRaidThread(QObject* parent = nullptr);
    ~ConfigureRaidThread() override;

    // QThread::wait, as StateMonitorThread::wait.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long milliseconds) { return wait(QDeadlineTimer(milliseconds)); }

    // Takes at most five records of each list; list2 may be null.
    void setParams(uint8_t controller, const RAID_SETUP* list1, int32_t count1, const RAID_SETUP* list2,
                   int32_t count2, int32_t operation);
    // The next run only re-reads the records of `controller` into the
    // model and emits RecordsReread: how the page learns what a request
    // that no report answered left on the controller.
    void setReread(uint8_t controller);

Q_SIGNALS:
    void UpdateFinishForBasicConfigure(bool ok, int operation);
    void UpdateFinishForAdvancedConfigure(bool ok, int operation);
    void RecordsReread(bool ok);

protected:
    void run() override;

private:
    void clearRequest();
    void runRequest(uint8_t controller);

    QMutex m_requestMutex;  // setParams against a running request
    bool m_rereadOnly = false;
    uint8_t m_controller = 0;
    RAID_SETUP m_list1[5] = {};
    RAID_SETUP m_list2[5] = {};
    int32_t m_operation = 0;
    int32_t m_count1 = 0;
    int32_t m_count2 = 0;
};
