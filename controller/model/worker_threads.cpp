/*
 * Runs two background threads over the shared g_RaidAPI: one polls the controllers and signals
 * changes, the other carries out a single configuration write or record re-read. The monitor
 * repeats a cycle of pausing, checking for changed drives and reading events, and tests for a stop
 * request between steps so that it ends soon after being asked. Event reports stay owned by the
 * monitor, and a receiver claims them by address with takeReport. The configuring thread must be
 * given its request before it starts, and it wipes that request after use because it carries a
 * password.
 */
#include "worker_threads.h"

#include <QDeadlineTimer>
#include <QMetaMethod>
#include "sync_locker.h"
#include <algorithm>
#include <cstring>

#include "secure_wipe.h"

using namespace corvan;

namespace {

constexpr int kPollPeriodMs = 6000;
constexpr int kConfiguringPollPeriodMs = 2000;
constexpr int kBusyRetryMs = 1000;
constexpr int kAfterDriveChangeMs = 2000;

constexpr int32_t kOnlyProgressPending = 1;
constexpr int32_t kEventRebuildProgress = 13;
constexpr int32_t kEventControllersChanged = 20;

// QThread::wait, and the end of the thread's run noted as ordered before
// its return.
bool waitAndNote(QThread& thread, QDeadlineTimer deadline) {
    const bool ended = thread.QThread::wait(deadline);
    if (ended)
        noteAcquired(&thread);
    return ended;
}

}  // namespace

// --- StateMonitorThread ------------------------------------------------------------

StateMonitorThread::StateMonitorThread(QObject* parent) : QThread(parent) {
    // A pointer type must be known to Qt's meta-object system before a queued signal can carry it
    // to another thread.
    qRegisterMetaType<CORVAN_EVENTINFO*>();
}

// The thread must have ended before its QThread object is destroyed. The stop request comes first,
// or the wait would not return.
StateMonitorThread::~StateMonitorThread() {
    requestStop();
    wait();
}

void StateMonitorThread::requestStop() {
    // Setting the flag under the mutex that pause holds while testing it means the wake-up cannot
    // fall between that test and the wait.
    QMutexLocker locker(&m_stopMutex);
    m_stop = true;
    m_stopCondition.wakeAll();
    g_RaidAPI.setLibraryStop(true);  // a scan in progress ends at its next drive, not after the last
}

bool StateMonitorThread::stopRequested() const {
    QMutexLocker locker(&m_stopMutex);
    return m_stop;
}

bool StateMonitorThread::pause(int milliseconds) {
    QMutexLocker locker(&m_stopMutex);
    const QDeadlineTimer deadline(milliseconds);
    // The loop absorbs wake-ups that come without a reason. The deadline is fixed once, so waiting
    // again does not lengthen the pause. After a stop request it returns false at once.
    while (!m_stop && !deadline.hasExpired())
        waitOn(m_stopCondition, m_stopMutex, deadline);
    return !m_stop;
}

// Hands ownership of a report to the caller. The pointer serves only as a look-up key, so an
// unknown one, or one already taken, gives null and is not dereferenced.
std::unique_ptr<CORVAN_EVENTINFO[]> StateMonitorThread::takeReport(CORVAN_EVENTINFO* records) {
    QMutexLocker locker(&m_reportMutex);
    const auto found = m_reports.find(records);
    if (found == m_reports.end())
        return nullptr;
    std::unique_ptr<CORVAN_EVENTINFO[]> taken = std::move(found->second);
    m_reports.erase(found);
    return taken;
}

int StateMonitorThread::outstandingReports() const {
    QMutexLocker locker(&m_reportMutex);
    return static_cast<int>(m_reports.size());
}

bool StateMonitorThread::wait(QDeadlineTimer deadline) {
    const bool ended = waitAndNote(*this, deadline);
    // The library stop is lifted only after the thread has really ended; lifting it on a timed-out
    // wait would let a scan in progress run on.
    if (ended && stopRequested())
        g_RaidAPI.setLibraryStop(false);  // the stopped monitor no longer needs it
    return ended;
}

void StateMonitorThread::run() {
    while (runCycle()) {
    }
    // Pairs with noteAcquired in waitAndNote. The cast makes both use the address of the QThread
    // base.
    noteReleasing(static_cast<QThread*>(this));
}

bool StateMonitorThread::runCycle() {
    if (!pause(g_RaidAPI.isConfiguring() ? kConfiguringPollPeriodMs : kPollPeriodMs))
        return false;
    if (!offerTrayIcon())
        return false;
    while (g_RaidAPI.isMonitorBusy())
        if (!pause(kBusyRetryMs))
            return false;
    g_RaidAPI.setMonitorBusy(1);
    // The result is kept in a variable so that the busy mark is cleared on every path, also when a
    // stop cuts the cycle short. If reportDriveChange returns false, polling is skipped.
    const bool goOn = reportDriveChange() && pollControllers();
    g_RaidAPI.setMonitorBusy(0);
    if (goOn && !stopRequested())
        Q_EMIT cycleEnded();
    return goOn;
}

bool StateMonitorThread::offerTrayIcon() {
    // Offers end once m_trayAttempts has reached 2. A skipped offer still returns true, as only a
    // stop request may end the cycle here.
    if (g_RaidAPI.showAtStart() != 0 || m_trayAttempts > 1)
        return true;
    if (!g_RaidAPI.library().IsTaskbarPresent())
        return true;
    if (stopRequested())
        return false;
    Q_EMIT createSystemTrayIcon();
    ++m_trayAttempts;
    return true;
}

bool StateMonitorThread::reportDriveChange() {
    if (stopRequested())
        return false;
    if (!g_RaidAPI.isHardwareChanged())
        return true;
    if (stopRequested())
        return false;
    // The controllers are enumerated before the report goes out, so receivers find the new
    // records. The pause then delays the polling that follows by two seconds.
    const int32_t found = g_RaidAPI.enumerateControllers();
    std::vector<CORVAN_EVENTINFO> report(1);
    report[0].events[0].type = kEventControllersChanged;
    report[0].eventCount = 1;
    return emitReport(found > 0, std::move(report)) && pause(kAfterDriveChangeMs);
}

bool StateMonitorThread::pollControllers() {
    std::vector<CORVAN_EVENTINFO> report;
    for (int controller = 0;; ++controller) {
        if (stopRequested())
            return false;
        // The count is read again on each pass, so the loop follows a change in the number of
        // controllers.
        if (controller >= g_RaidAPI.controllerCount())
            break;
        int32_t kind = 0;
        if (!g_RaidAPI.hasControllerEvent(controller, &kind))
            continue;
        CORVAN_EVENTINFO record{};
        int32_t count = 0;
        if (stopRequested())
            return false;
        g_RaidAPI.readControllerEvents(controller, &record.previous, record.events, &count);
        count = std::clamp<int32_t>(count, 0, kMaxEventsPerReport);
        // The count is clamped before it is used as an offset, and the entries behind it are
        // blanked so that a receiver finds no leftovers there.
        std::fill(record.events + count, record.events + kMaxEventsPerReport, CONTROLLER_EVENT{});
        record.eventCount = count;
        if (!bringRecordUpToDate(controller, kind, record.events, count))
            return false;
        report.push_back(record);
    }
    if (!forEachController([](int controller) { g_RaidAPI.refreshRebuildPercents(controller); }))
        return false;

    if (report.empty()) {
        refreshSmartData();
        return !stopRequested();
    }
    const CONTROLLER_EVENT& first = report[0].events[0];
    // A lone progress event takes a light signal without a report to own. Two controllers with one
    // progress event each make two records and go out as a full report.
    if (report.size() == 1 && report[0].eventCount == 1 && first.type == kEventRebuildProgress) {
        if (stopRequested())
            return false;
        Q_EMIT RebuildProgressChanged(first.controller, first.raidOrMembership);
        return true;
    }
    return emitReport(true, std::move(report));
}

bool StateMonitorThread::bringRecordUpToDate(int controller, int32_t kind, const CONTROLLER_EVENT events[],
                                             int32_t count) {
    if (stopRequested())
        return false;
    if (kind != kOnlyProgressPending) {
        g_RaidAPI.refreshController(controller);
        return true;
    }
    // Progress alone changes only the rebuilding sets: re-read just those.
    for (int32_t i = 0; i < count; ++i) {
        if (stopRequested())
            return false;
        // The first event that is not progress, or a set that cannot be re-read, leads to a
        // refresh of the whole controller, which makes the remaining events needless to look at.
        if (events[i].type != kEventRebuildProgress || !g_RaidAPI.rereadRaid(controller, events[i].raidOrMembership)) {
            g_RaidAPI.refreshController(controller);
            break;
        }
    }
    return true;
}

bool StateMonitorThread::emitReport(bool ok, std::vector<CORVAN_EVENTINFO> report) {
    if (stopRequested())
        return false;
    auto owned = std::make_unique<CORVAN_EVENTINFO[]>(report.size());
    std::copy(report.begin(), report.end(), owned.get());
    CORVAN_EVENTINFO* records = owned.get();
    {
        QMutexLocker locker(&m_reportMutex);
        // The report is stored before the signal is emitted, because a receiver may call
        // takeReport before the emit returns. The lock is released first, since takeReport locks
        // the same non-recursive mutex.
        m_reports.emplace(records, std::move(owned));
    }
    Q_EMIT controllerStateChanged(ok, records, static_cast<int>(report.size()));
    // Nobody will take a report that no receiver got.
    if (!isSignalConnected(QMetaMethod::fromSignal(&StateMonitorThread::controllerStateChanged)))
        takeReport(records);
    return true;
}

void StateMonitorThread::refreshSmartData() {
    if (g_RaidAPI.smartRefreshDue())
        forEachController([](int controller) { g_RaidAPI.refreshSmartData(controller); });
}

// Returns false only when a stop request cut the round short; having no controllers counts as
// complete.
bool StateMonitorThread::forEachController(const std::function<void(int)>& read) {
    for (int controller = 0; controller < g_RaidAPI.controllerCount(); ++controller) {
        if (stopRequested())
            return false;
        read(controller);
    }
    return true;
}

// --- ConfigureRaidThread --------------------------------------------------------------

ConfigureRaidThread::ConfigureRaidThread(QObject* parent) : QThread(parent) {}

bool ConfigureRaidThread::wait(QDeadlineTimer deadline) { return waitAndNote(*this, deadline); }

ConfigureRaidThread::~ConfigureRaidThread() {
    wait();  // a configuration write is never cut off
    QMutexLocker locker(&m_requestMutex);
    clearRequest();
}

void ConfigureRaidThread::setParams(uint8_t controller, const RAID_SETUP* list1, int32_t count1,
                                    const RAID_SETUP* list2, int32_t count2, int32_t operation) {
    QMutexLocker locker(&m_requestMutex);
    clearRequest();
    m_rereadOnly = false;
    m_controller = controller;
    // A null list gets count 0, so the copies below do nothing for it; a count of 7 is cut to 5.
    // The earlier request was wiped first, so a shorter new one leaves none of its entries behind.
    m_count1 = list1 ? std::clamp<int32_t>(count1, 0, 5) : 0;
    m_count2 = list2 ? std::clamp<int32_t>(count2, 0, 5) : 0;
    std::copy(list1, list1 + m_count1, m_list1);
    std::copy(list2, list2 + m_count2, m_list2);
    m_operation = operation;
}

void ConfigureRaidThread::setReread(uint8_t controller) {
    QMutexLocker locker(&m_requestMutex);
    clearRequest();
    m_rereadOnly = true;
    m_controller = controller;
}

// The caller must hold m_requestMutex. The sizes cover the whole lists only while both members are
// arrays; for a pointer, sizeof would give just the pointer's size.
void ConfigureRaidThread::clearRequest() {
    // The requests carry the password to keep: wipe them once used.
    wipeSecret(m_list1, sizeof m_list1);
    wipeSecret(m_list2, sizeof m_list2);
    m_count1 = m_count2 = 0;
}

void ConfigureRaidThread::run() {
    uint8_t controller;
    bool rereadOnly;
    {
        // The lock is dropped before runRequest, which takes the same non-recursive mutex itself.
        QMutexLocker locker(&m_requestMutex);
        controller = m_controller;
        rereadOnly = m_rereadOnly;
    }
    if (rereadOnly)
        Q_EMIT RecordsReread(g_RaidAPI.refreshController(controller));
    else
        runRequest(controller);
    noteReleasing(static_cast<QThread*>(this));
}

void ConfigureRaidThread::runRequest(uint8_t controller) {
    g_RaidAPI.setConfiguring(1);
    int32_t operation;
    bool ok;
    {
        // Held through the whole write, so setParams from another thread waits until the lists
        // have been used and wiped. Operations 1 and 3 create, all others delete.
        QMutexLocker locker(&m_requestMutex);
        operation = m_operation;
        const int32_t mode = (operation == 1 || operation == 3) ? Create : Delete;
        ok = g_RaidAPI.configureRaid(controller, m_count1, m_list1, m_count2, m_count2 > 0 ? m_list2 : nullptr, mode);
        clearRequest();
    }
    // A failed write may still have changed the controller (the names go
    // before the block, and a block reported as not written may have
    // arrived): read what it holds.
    if (!ok)
        g_RaidAPI.refreshController(controller);
    if (operation <= Delete)
        Q_EMIT UpdateFinishForBasicConfigure(ok, operation);
    else
        Q_EMIT UpdateFinishForAdvancedConfigure(ok, operation);
}
