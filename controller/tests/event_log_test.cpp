/*
 * Drives the event log and the time-stamp file through a model whose application folder is a fresh
 * temporary folder, so a test starts without files. Entries go in through logEvent and come out
 * two ways: from the log file, read as bytes or parsed by EventLog::readFile, and from the pending
 * list that takePendingEvents hands over. timeStampFile(1) writes the stamp and timeStampFile(0)
 * checks its age against the clock. That clock is static state of EventLog, so a test that
 * replaces it relies on the fixture to reset it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "event_log.h"
#include "scripted_library.h"

namespace {

class EventLogTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on without its
    // temporary folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        model.setAppDir(dir.path());
    }
    // Runs also after a failed ASSERT in the body, so a replaced clock cannot reach the next test.
    void TearDown() override { EventLog::setClock(nullptr); }

    // The struct's order is time, level, message, source, while a log line reads
    // source;time;level;message. Month, day, hour and minute have one digit each, so 2012/04/01
    // 09:05:00 also shows the zero padding.
    EventLogEntry entry(const QString& source, const QString& message, uint8_t level = 0) {
        return EventLogEntry{QDateTime(QDate(2012, 4, 1), QTime(9, 5, 0)), level, message, source};
    }

    // The log's bytes with the system's line ends read as '\n'.
    QByteArray logBytes() {
        // A log that cannot be opened gives an empty array, the same as an empty log.
        QFile file(model.eventLogPath());
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    // Declared before the model that is built from it, and so destroyed after it.
    ScriptedLibrary lib;
    COstrelRaidAPI model{lib};
};

TEST_F(EventLogTest, AppendsOneLinePerEventAfterEarlierRuns) {
    // This line is in the file before the model's first logEvent. If the model truncated the log
    // on opening, the split below would give four parts instead of five.
    QFile earlier(model.eventLogPath());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Text));
    earlier.write("Controller 0;2011/01/01 00:00:00;Info;An earlier run.\n");
    // Closing flushes the buffered line, which must be on disk before the model appends.
    earlier.close();

    model.logEvent(entry(QStringLiteral("DISK (model, serial)"), QStringLiteral("The disk (model, serial) is plugged in.")));
    model.logEvent(entry(QStringLiteral("Controller 1"), QStringLiteral("second"), 1));
    model.logEvent(entry(QStringLiteral("Controller 2"), QStringLiteral("third"), 2));

    const QList<QByteArray> lines = logBytes().split('\n');
    ASSERT_EQ(lines.size(), 5);  // four lines and the empty rest after the last line end
    EXPECT_EQ(lines[1], "DISK (model, serial);2012/04/01 09:05:00;Info;The disk (model, serial) is plugged in.");
    EXPECT_EQ(lines[2], "Controller 1;2012/04/01 09:05:00;Warning;second");
    EXPECT_EQ(lines[3], "Controller 2;2012/04/01 09:05:00;Error;third");

    // The list holds the three events logged through this model, not the four lines of the file,
    // and taking it empties it.
    const QList<EventLogEntry> pending = model.takePendingEvents();
    ASSERT_EQ(pending.size(), 3);
    EXPECT_EQ(pending[2].message, QStringLiteral("third"));
    EXPECT_TRUE(model.takePendingEvents().isEmpty());
}

TEST_F(EventLogTest, EntriesReadBackWhole) {
    struct Case {
        const char* what;
        QString source;
        QString message;
        QString source2;   // as read back
        QString message2;
    };
    // The message is the last field and may keep its ';', but in the source, the first field, ';'
    // becomes ','. Each '\r' and each '\n' becomes one blank, so "gone\r\nInjected" reads back
    // with two blanks between the words.
    const Case cases[] = {
        {"a message with ';' reads back whole", QStringLiteral("RAID (n, s)"), QStringLiteral("a;b;c"),
         QStringLiteral("RAID (n, s)"), QStringLiteral("a;b;c")},
        {"a ';' in the source cannot shift the fields", QStringLiteral("DISK (x;y, s)"), QStringLiteral("m"),
         QStringLiteral("DISK (x,y, s)"), QStringLiteral("m")},
        {"a newline in a name adds no line", QStringLiteral("DISK (evil\nController 9;x, s)"),
         QStringLiteral("gone\r\nInjected;2012/01/01 00:00:00;Error;fake"),
         QStringLiteral("DISK (evil Controller 9,x, s)"),
         QStringLiteral("gone  Injected;2012/01/01 00:00:00;Error;fake")},
        // Letters that every system's 8-bit encoding holds: UTF-8 on Linux,
        // the ANSI code page on Windows.
        {"a non-ASCII name round-trips", QStringLiteral("DISK (Größe \u00e9, s)"), QStringLiteral("ü"),
         QStringLiteral("DISK (Größe \u00e9, s)"), QStringLiteral("ü")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty log for the counts of one below. In the first round there is
        // nothing to remove, and the ignored result is false.
        QFile::remove(model.eventLogPath());
        model.logEvent(entry(c.source, c.message, 1));
        const QList<EventLogEntry> read = EventLog::readFile(model.eventLogPath());
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].source, c.source2);
        EXPECT_EQ(read[0].message, c.message2);
        EXPECT_EQ(read[0].level, 1);
        EXPECT_EQ(read[0].time, QDateTime(QDate(2012, 4, 1), QTime(9, 5, 0)));
        // Counts line ends in the raw file, because the parsed list alone would not show an extra
        // line that the reader skipped.
        EXPECT_EQ(logBytes().count('\n'), 1);
    }
}

TEST_F(EventLogTest, AnUnwritableLogKeepsTheEntryPending) {
    // A folder in the log's place cannot be opened as a file, also for root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(EventLog::kFileName));
    // The write fails without a result to test; the entry must still reach whoever takes the
    // pending events.
    model.logEvent(entry(QStringLiteral("Controller 0"), QStringLiteral("kept")));
    const QList<EventLogEntry> pending = model.takePendingEvents();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].message, QStringLiteral("kept"));
}

TEST_F(EventLogTest, TimeStampFile) {
    ASSERT_TRUE(model.timeStampFile(1));
    QFile file(model.timeStampPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("CurrentDate=")));
    // "CurrentDate=" and "CurrentTime=" are both twelve characters long, so mid(12) is the bare
    // value.
    EXPECT_TRUE(QDate::fromString(lines[0].mid(12), QStringLiteral("dd.MM.yyyy")).isValid());
    EXPECT_TRUE(QTime::fromString(lines[1].mid(12), QStringLiteral("HH:mm:ss")).isValid());
    // Runs on the real clock. A stamp one second old still passes, so a second that ends between
    // the write and this check does no harm.
    EXPECT_TRUE(model.timeStampFile(0));

    // An open QFile refuses a second open, so it is closed before the mode changes.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("CurrentDate=31.12.2012\nCurrentTime=23:59:59\n");
    file.close();
    EXPECT_FALSE(model.timeStampFile(0));  // long ago

    // The folder is not created on demand: with it absent, both the write and the check report
    // false.
    model.setAppDir(dir.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(model.timeStampFile(1));
    EXPECT_FALSE(model.timeStampFile(0));
}

// The manager's folder is the user's own data folder when the program's is
// not writable, and so named with whatever letters the user's name has.
TEST_F(EventLogTest, TheLogAndTheTimeStampLiveInAFolderOfAnyName) {
    // One name fits Latin-1 and the other does not, so a path squeezed through such an 8-bit
    // encoding would lose letters and fail.
    for (const QString& name : {QStringLiteral("J\u00fcrgen"), QStringLiteral("\u5c71\u7530")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        model.setAppDir(folder);
        model.logEvent(entry(QStringLiteral("Controller 0"), QStringLiteral("kept")));
        EXPECT_EQ(EventLog::readFile(model.eventLogPath()).size(), 1);
        EXPECT_TRUE(model.timeStampFile(1));
        EXPECT_TRUE(model.timeStampFile(0));
        // Exactly the log and the stamp: both landed in this folder and no helper file stayed
        // behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    }
}

// Global so that the clock lambda can read it without a capture; assigning it moves the time for
// the next call.
QDateTime g_moment;  // what the test clock reads

// The time-stamp file and a log line written at moments whose day, month and
// hour differ in their digit count, so that a swapped or unpadded part shows.
TEST_F(EventLogTest, DatesAndTimesInEachFilesOwnFormat) {
    const struct {
        QDateTime moment;
        const char* timeStamp;  // the whole time-stamp file
        const char* logTime;    // the time field of a log line
    } cases[] = {
        {QDateTime(QDate(2012, 11, 5), QTime(7, 8, 9)), "CurrentDate=05.11.2012\nCurrentTime=07:08:09\n",
         "2012/11/05 07:08:09"},
        {QDateTime(QDate(2012, 12, 31), QTime(23, 59, 59)), "CurrentDate=31.12.2012\nCurrentTime=23:59:59\n",
         "2012/12/31 23:59:59"},
        {QDateTime(QDate(2013, 2, 14), QTime(14, 0, 0)), "CurrentDate=14.02.2013\nCurrentTime=14:00:00\n",
         "2013/02/14 14:00:00"},
    };
    EventLog::setClock([] { return g_moment; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeStamp);
        g_moment = c.moment;
        ASSERT_TRUE(model.timeStampFile(1));
        QFile file(model.timeStampPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));  // the system's line ends as '\n'
        EXPECT_EQ(file.readAll(), QByteArray(c.timeStamp));

        QFile::remove(model.eventLogPath());
        // The line's time comes from the entry and the stamp's from the clock, so both are given
        // the same moment.
        model.logEvent({c.moment, 0, QStringLiteral("m"), QStringLiteral("Controller 0")});
        EXPECT_EQ(logBytes(), QByteArray("Controller 0;") + c.logTime + ";Info;m\n");
    }

    // The check accepts a stamp of this second or the one before only.
    const QDateTime stamped = g_moment;
    // The stamp on disk is the last case's, 14:00:00. It is checked at 14:00:00, 14:00:01,
    // 14:00:02 and 13:59:59; the last fails because a stamp from the future is not fresh either.
    const struct {
        int secondsLater;
        bool fresh;
    } ages[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (const auto& age : ages) {
        SCOPED_TRACE(age.secondsLater);
        g_moment = stamped.addSecs(age.secondsLater);
        EXPECT_EQ(model.timeStampFile(0), age.fresh);
    }
}

TEST_F(EventLogTest, ApplicationDirectoryFallsBackToTheUserFolder) {
    EXPECT_EQ(chooseApplicationDir(dir.path()), dir.path());
    // A plain file stands where a parent folder would be needed, so the path below it cannot be
    // created under any account.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unusable = blocker.fileName() + QStringLiteral("/program");
    const QString chosen = chooseApplicationDir(unusable);
    // The fallback folder differs between systems and users, so only its properties are checked:
    // another path, not empty, and existing.
    EXPECT_NE(chosen, unusable);
    EXPECT_FALSE(chosen.isEmpty());
    EXPECT_TRUE(QDir(chosen).exists());
}

}  // namespace
