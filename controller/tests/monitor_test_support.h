// What the monitor tests share: a monitor that notes its sleeps instead of
// sleeping, and a log of its signals.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "worker_threads.h"

// A monitor whose sleeps are noted instead of slept.
class NotingMonitor : public StateMonitorThread {
public:
    std::vector<int> sleeps;

protected:
    bool pause(int milliseconds) override {
        sleeps.push_back(milliseconds);
        return !stopRequested();
    }
};

// Records the monitor's signals as text: the report's event types in
// order, per record.
struct SignalLog {
    QStringList lines;
    std::vector<std::vector<CORVAN_EVENTINFO>> reports;

    void attach(StateMonitorThread& monitor) {
        QObject::connect(&monitor, &StateMonitorThread::controllerStateChanged, &monitor,
                         [this, &monitor](bool ok, CORVAN_EVENTINFO* records, int count) {
                             const auto owned = monitor.takeReport(records);
                             ASSERT_TRUE(owned);
                             QStringList types;
                             for (int r = 0; r < count; ++r) {
                                 QStringList one;
                                 for (int e = 0; e < owned[r].eventCount; ++e)
                                     one << QString::number(owned[r].events[e].type);
                                 types << one.join(QLatin1Char(','));
                             }
                             lines << QStringLiteral("state(%1,%2,[%3])").arg(ok).arg(count).arg(types.join('|'));
                             reports.emplace_back(owned.get(), owned.get() + count);
                         }, Qt::DirectConnection);
        QObject::connect(&monitor, &StateMonitorThread::RebuildProgressChanged, &monitor,
                         [this](unsigned char c, unsigned char r) {
                             lines << QStringLiteral("progress(%1,%2)").arg(c).arg(r);
                         }, Qt::DirectConnection);
        QObject::connect(&monitor, &StateMonitorThread::createSystemTrayIcon, &monitor,
                         [this] { lines << QStringLiteral("tray"); }, Qt::DirectConnection);
    }
};
