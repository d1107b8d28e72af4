// The event log file "OstrelRaidEvent.log": one event per line, four fields
// separated by ";" (source; time; level name; message), in the system's
// 8-bit encoding. The writer keeps a line to one line and its first three
// fields free of ";", so that a name from a disk or a controller can
// neither add a line nor shift a field; the message, the last field, may
// hold ";".
#pragma once

#include <QList>
#include <QString>

#include "ostrel_raid_api.h"

namespace EventLog {

extern const QString kFileName;        // "OstrelRaidEvent.log"
extern const QString kTimeFormat;      // "yyyy/MM/dd hh:mm:ss"

// The line of one entry, without its line end.
QString formatLine(const EventLogEntry& entry);

// Splits a line at its first three ";"; false when it has fewer. Each
// field ends at its first zero character. The level is the index of the
// level name, 0 when the name is unknown.
bool parseLine(const QString& line, EventLogEntry* entry);

// Every readable entry of a log file, oldest first; blank lines and lines
// that are not an entry are passed over. Empty when the file is missing.
QList<EventLogEntry> readFile(const QString& path);

// The entry as the file keeps it: what readFile gives back for the line
// that appendLine writes for `entry`.
EventLogEntry asWritten(const EventLogEntry& entry);

// Appends one line; false when the file cannot be opened or written.
bool appendLine(const QString& path, const EventLogEntry& entry);

// The local date and time that the time-stamp file records and checks
// against: the system clock, or the clock a test sets (null: the system's).
using Clock = QDateTime (*)();
void setClock(Clock clock);
QDateTime now();

}  // namespace EventLog
