// The event log file and the time-stamp file "Ostrel.cfg", and the choice
// of the folder that holds them.
#include "event_log.h"

#include <QDir>
#include <QFile>
#include "sync_locker.h"
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <algorithm>
#include <utility>

#include "status_text_tables.h"

namespace EventLog {

const QString kFileName = QStringLiteral("OstrelRaidEvent.log");
// Shared by formatLine and parseLine, so both must change together. It holds whole seconds:
// milliseconds of an entry's time are lost in the file.
const QString kTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

namespace {

const QString kTimeStampFileName = QStringLiteral("Ostrel.cfg");
// Both keys are 11 characters long, and timeStampIsFresh compares exactly that many. A key of
// another length would never match there.
const QString kDateKey = QStringLiteral("CurrentDate");
const QString kTimeKey = QStringLiteral("CurrentTime");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kClockFormat = QStringLiteral("HH:mm:ss");

Clock g_clock = nullptr;

// A control character would break the line; a ";" in the first three
// fields would shift the fields behind it.
QString cleanField(QString text, bool allowSeparator) {
    // One character replaces one character, so the length stays the same: "a;b" becomes "a,b" in a
    // name, and stays "a;b" in a message.
    for (QChar& ch : text) {
        // The two Unicode separators have categories of their own, so the control test alone would
        // let them through. Zero is a control character too; left in, it would cut the field short
        // when upToZero reads it back.
        if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
        else if (!allowSeparator && ch == QLatin1Char(';'))
            ch = QLatin1Char(',');
    }
    return text;
}

// Characters that the system's encoding lacks do not survive this step, so an entry read back can
// differ from the one logged. asWritten shows the result.
QByteArray toSystemEncoding(const QString& text) {
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

QString fromSystemEncoding(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

QString upToZero(const QString& field) {
    const qsizetype end = field.indexOf(QChar(0));
    return end < 0 ? field : field.left(end);
}

// One line of the file, without its line end, as an entry.
bool readLine(const QByteArray& raw, EventLogEntry* entry) {
    // Trimming also takes spaces from the start of the source and the end of the message. A blank
    // line becomes empty, splits into one field and is refused by parseLine.
    return parseLine(fromSystemEncoding(raw).trimmed(), entry);
}

}  // namespace

QString formatLine(const EventLogEntry& entry) {
    // The four texts go in with one arg call, so a "%1" inside a message stays as it is. Chained
    // calls would replace it.
    return QStringLiteral("%1;%2;%3;%4")
        .arg(cleanField(entry.source, false), cleanField(entry.time.toString(kTimeFormat), false),
             cleanField(StatusTextTables::eventLevelName(entry.level), false), cleanField(entry.message, true));
}

bool parseLine(const QString& line, EventLogEntry* entry) {
    const QStringList fields = line.split(QLatin1Char(';'));
    // This test comes before the first assignment, so a refused line leaves the entry untouched.
    if (fields.size() < 4)
        return false;
    entry->source = upToZero(fields[0]);
    // A time that does not parse gives an invalid QDateTime, but the line still counts as an
    // entry.
    entry->time = QDateTime::fromString(upToZero(fields[1]), kTimeFormat);
    const auto& names = StatusTextTables::EventLevelNames;
    const auto level = std::find(names.begin(), names.end(), upToZero(fields[2]));
    entry->level = level == names.end() ? 0 : static_cast<uint8_t>(level - names.begin());
    // The split cut the message at its own ";" too, so the pieces are joined again: "s;t;l;x;y"
    // gives the message "x;y". The cut at a zero comes after the join and drops everything behind
    // it.
    entry->message = upToZero(fields.mid(3).join(QLatin1Char(';')));
    return true;
}

QList<EventLogEntry> readFile(const QString& path) {
    QList<EventLogEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        // Text mode already turns "\r\n" into "\n"; the loop also takes off any "\r" still left at
        // the end.
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        EventLogEntry entry;
        if (readLine(raw, &entry))
            entries.append(entry);
    }
    return entries;
}

void setClock(Clock clock) { g_clock = clock; }

QDateTime now() { return g_clock ? g_clock() : QDateTime::currentDateTime(); }

// Runs the same steps as a write and a later read, without the file. The result of readLine needs
// no check: formatLine puts in three separators and trimming leaves them, so there are four
// fields.
EventLogEntry asWritten(const EventLogEntry& entry) {
    EventLogEntry written;
    readLine(toSystemEncoding(formatLine(entry)), &written);
    return written;
}

bool appendLine(const QString& path, const EventLogEntry& entry) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QByteArray line = toSystemEncoding(formatLine(entry)) + '\n';
    // A failed write gives -1 and a short one a smaller count; both differ from the line's size.
    return file.write(line) == line.size();
}

}  // namespace EventLog

QString COstrelRaidAPI::eventLogPath() const { return appDir() + QLatin1Char('/') + EventLog::kFileName; }

QString COstrelRaidAPI::timeStampPath() const {
    return appDir() + QLatin1Char('/') + EventLog::kTimeStampFileName;
}

void COstrelRaidAPI::logEvent(const EventLogEntry& entry) {
    // Fetched first because appDir() takes the record lock itself. That lock is released again
    // before the file is opened, so readers of the records do not wait for the disk.
    const QString path = eventLogPath();
    {
        RecordLocker locker(m_recordMutex);
        m_pendingEvents.append(entry);
    }
    // An unwritable log misses the line; the entry is still listed for this run.
    SyncLocker<QMutex> fileLocker(m_logFileMutex);
    EventLog::appendLine(path, entry);
}

QList<EventLogEntry> COstrelRaidAPI::takePendingEvents() {
    RecordLocker locker(m_recordMutex);
    // Handing over the list and emptying it happen under one lock, so an event added meanwhile
    // lands in this batch or the next, never in both.
    return std::exchange(m_pendingEvents, {});
}

namespace {

bool writeTimeStamp(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // Date and time of one moment, so that a stamp at midnight stays whole.
    const QDateTime now = EventLog::now();
    const QByteArray text = (EventLog::kDateKey + QLatin1Char('=') + now.toString(EventLog::kDateFormat) +
                             QLatin1Char('\n') + EventLog::kTimeKey + QLatin1Char('=') +
                             now.toString(EventLog::kClockFormat) + QLatin1Char('\n'))
                                .toLatin1();
    return file.write(text) == text.size();
}

bool timeStampIsFresh(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDate date;
    QTime time;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine());
        // Takes everything behind the first "="; trimming removes the line end, which would make
        // fromString fail.
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (line.left(11) == EventLog::kDateKey)
            date = QDate::fromString(value, EventLog::kDateFormat);
        else if (line.left(11) == EventLog::kTimeKey)
            time = QTime::fromString(value, EventLog::kClockFormat);
    }
    const QDateTime stamp(date, time);
    // A file without a readable date ends here, since the stamp is then invalid.
    if (!stamp.isValid())
        return false;
    // The stamp holds whole seconds and secsTo drops the fraction: a stamp of 14:07:09 is fresh at
    // 14:07:10.9 (age 1) and stale at 14:07:11 (age 2). A stamp ahead of the clock by a second or
    // more has a negative age and is stale too.
    const qint64 age = stamp.secsTo(EventLog::now());
    return age == 0 || age == 1;
}

}  // namespace

bool COstrelRaidAPI::timeStampFile(uint8_t write) {
    // The result depends on the argument: nonzero tells whether the stamp was written, 0 whether
    // the existing one is fresh.
    return write ? writeTimeStamp(timeStampPath()) : timeStampIsFresh(timeStampPath());
}

QString chooseApplicationDir(const QString& programDir) {
    // Probe by creating a file: permission bits do not tell the whole story
    // (access lists, read-only mounts).
    QTemporaryFile probe(programDir + QStringLiteral("/.ferrant-probe-XXXXXX"));
    // The empty name is tested first, since the probe would otherwise be created in the root
    // folder. The probe file is removed when `probe` goes out of scope.
    if (!programDir.isEmpty() && probe.open())
        return programDir;
    // This path contains the application's name, so that name must be set before the call.
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(userDir);
    return userDir;
}
