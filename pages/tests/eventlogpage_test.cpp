// The event log page over a log file in a temporary application folder.
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include "eventlogpage.h"
#include "page_fixture.h"

namespace {

// The page reads the log file while it is constructed and takes later events in
// slotRefreshGUIData. A test therefore writes the file first, then makes the page, then logs
// events and refreshes.
class EventLogPageTest : public pagetest::PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        savedAppDir = g_RaidAPI.appDir();
        g_RaidAPI.setAppDir(folder.path());
        // The model is global and outlives a test. Taking the pending events and dropping them
        // keeps those of an earlier test out of this one's table.
        g_RaidAPI.takePendingEvents();
    }
    void TearDown() override
    {
        g_RaidAPI.setAppDir(savedAppDir);
        PageFixture::TearDown();
    }

    QString logPath() const { return folder.path() + "/OstrelRaidEvent.log"; }

    // Opened without the Text flag, so the line ends reach the disk exactly as given. A failed
    // ASSERT leaves this helper but not the calling test, and it requires the void return type.
    // The file is flushed and closed when it goes out of scope.
    void writeLog(const QByteArray& contents)
    {
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Needs an item in each row of the column, since a missing one would be dereferenced as null.
    static QStringList column(QTableWidget* table, int c)
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, c)->text();
        return texts;
    }

    // Made anew for each test and deleted with its contents afterwards, so a test starts without a
    // log file unless it writes one.
    QTemporaryDir folder;
    QString savedAppDir;
};

// Three events among five lines: the empty line and the one of blanks must give no row. The second
// message contains a ";", so splitting has to stop after the third separator and leave the rest of
// the line whole.
const QByteArray kThreeLines =
    "Controller;2024/01/02 03:04:05;Info;Disk0 is plugged.\r\n"
    "\r\n"
    "   \r\n"
    "Controller;2024/01/02 03:04:06;Warning;Mirror; degraded\r\n"
    "Controller;2024/01/02 03:04:07;Error;Mirror is broken.\r\n";

TEST_F(EventLogPageTest, FileLinesThenAppendedEventsAreNumbered)
{
    writeLog(kThreeLines);
    EventLogPage page(&background);
    EXPECT_EQ(column(page.logTable(), 4),
              QStringList({"Disk0 is plugged.", "Mirror; degraded", "Mirror is broken."}));
    EXPECT_TRUE(page.saveButton()->isEnabled());

    for (int i = 0; i < 2; ++i)
        g_RaidAPI.logEvent({QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), 1, QStringLiteral("New %1").arg(i),
                            QStringLiteral("Controller")});
    page.slotRefreshGUIData(true);
    // Numbering runs on from the file's rows to the live ones: three lines, then 4 and 5. Rows
    // read from the file have a dot after the number, appended rows have none.
    EXPECT_EQ(column(page.logTable(), 0), QStringList({"1.", "2.", "3.", "4", "5"}));
    EXPECT_EQ(page.logTable()->item(4, 2)->text(), "2024/05/06 07:08:09");
    EXPECT_EQ(page.logTable()->item(4, 3)->text(), "Warning");
    screenshot(page, "event_log_page");
}

TEST_F(EventLogPageTest, AFieldEndsAtItsFirstZeroByte)
{
    // Each zero byte is followed by a character that is no octal digit, otherwise the escape would
    // swallow it.
    const char line[] = "Contr\0oller;2024/01/02 03:04:05\0junk;Info;Disk0\0 is gone\r\n";
    // The explicit length keeps the zero bytes inside the line and drops just the closing one;
    // without it the array would end after "Contr".
    writeLog(QByteArray(line, sizeof line - 1));
    EventLogPage page(&background);
    ASSERT_EQ(page.logTable()->rowCount(), 1);
    QStringList fields;
    for (int c = 1; c < 5; ++c)
        fields << page.logTable()->item(0, c)->text();
    // Each field is cut by itself: what follows a zero byte is lost up to the next ";", and the
    // fields after it are still found.
    EXPECT_EQ(fields, QStringList({"Contr", "2024/01/02 03:04:05", "Info", "Disk0"}));
}

// A name with a character beyond ASCII, a ";" and a line break shows in
// its cleaned form, the same while the manager runs and after a restart.
TEST_F(EventLogPageTest, AnEventShowsTheSameLiveAndAfterARestart)
{
    // This page exists before the event and gets it through the refresh, while the one made after
    // the event can know it from the file alone.
    EventLogPage live(&background);
    g_RaidAPI.logEvent({QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime).addMSecs(250), 1,
                        QString::fromUtf8("The disk (M\xc3\x84RK;1\nB, S1) is unplugged."),
                        QString::fromUtf8("DISK (M\xc3\x84RK;1\nB, S1)")});
    live.slotRefreshGUIData(true);
    EventLogPage restarted(&background);
    ASSERT_EQ(live.logTable()->rowCount(), 1);
    ASSERT_EQ(restarted.logTable()->rowCount(), 1);
    // The ";" turns into a comma in the source name, where it would end the field, but stays in
    // the message, which is the last field. The line break becomes a blank in both, and the 250
    // milliseconds are not shown.
    const QStringList shown = {QString::fromUtf8("DISK (M\xc3\x84RK,1 B, S1)"), "2024/05/06 07:08:09", "Warning",
                               QString::fromUtf8("The disk (M\xc3\x84RK;1 B, S1) is unplugged.")};
    for (int c = 1; c < 5; ++c) {
        EXPECT_EQ(live.logTable()->item(0, c)->text().toStdString(), shown[c - 1].toStdString());
        EXPECT_EQ(restarted.logTable()->item(0, c)->text().toStdString(), shown[c - 1].toStdString());
    }
}

TEST_F(EventLogPageTest, WithoutFileTheButtonsWaitForTheFirstEvent)
{
    EventLogPage page(&background);
    EXPECT_EQ(page.logTable()->rowCount(), 0);
    EXPECT_FALSE(page.clearButton()->isEnabled());
    page.slotSaveToFile();
    EXPECT_EQ(boxTexts(), QStringList({"No event logs!"}));
    g_RaidAPI.logEvent({QDateTime::currentDateTime(), 0, "Plugged", "Controller"});
    // New events are taken over with false as well, and the first one enables both buttons.
    page.slotRefreshGUIData(false);
    EXPECT_TRUE(page.clearButton()->isEnabled());
    EXPECT_TRUE(page.saveButton()->isEnabled());
}

TEST_F(EventLogPageTest, SaveCopiesTheFileToTheChosenName)
{
    writeLog(kThreeLines);
    EventLogPage page(&background);
    QString chosen;
    // The handler captures the variable by reference, so assigning a path later changes what the
    // next dialog returns. Still empty at the first save, it acts as a cancelled dialog, which
    // must not raise a message.
    PageDialogs::setFileNameHandler([&](const QString&, const QString&, const QString&) { return chosen; });
    page.slotSaveToFile();  // cancelled
    EXPECT_TRUE(boxes.empty());

    chosen = folder.path() + "/copy.log";
    // QFile::copy refuses an existing target, so saving over this file works only if the page
    // clears it away first.
    QFile old(chosen);  // a file the user agreed to replace
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    page.slotSaveToFile();
    QFile copy(chosen);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Blank lines and line ends must match too: the file itself is copied, not the rows of the
    // table.
    EXPECT_EQ(copy.readAll(), kThreeLines);

    // The table still has its rows, so the page gets past the check for an empty log and fails at
    // the copy.
    QFile::remove(logPath());
    page.slotSaveToFile();
    EXPECT_EQ(boxTexts(), QStringList({"Fail to save the event logs!"}));
}

TEST_F(EventLogPageTest, ClearAsksFirstThenEmptiesTableAndFile)
{
    writeLog(kThreeLines);
    EventLogPage page(&background);
    answer = QMessageBox::No;
    page.slotClearEvent();
    EXPECT_EQ(page.logTable()->rowCount(), 3);
    EXPECT_TRUE(QFile::exists(logPath()));
    ASSERT_EQ(boxes.size(), 1u);
    // With No as the default button, a hasty Enter keeps the log.
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);

    answer = QMessageBox::Yes;
    page.slotClearEvent();
    EXPECT_EQ(page.logTable()->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_FALSE(page.clearButton()->isEnabled());
    EXPECT_FALSE(page.saveButton()->isEnabled());
    // With the table empty the page reports that there is nothing to clear instead of asking
    // again, although the answer is still Yes.
    page.slotClearEvent();
    EXPECT_EQ(boxTexts().last(), "No event logs!");
}

// A user who scrolled to the end of a long message and cleared the log sees
// the next event from its number on, not only its message.
TEST_F(EventLogPageTest, TheNextEventAfterClearShowsFromTheFirstColumn)
{
    // The long message makes the columns wider than the view, which gives the table something to
    // scroll sideways.
    writeLog(kThreeLines + "Controller 1;2024/01/02 03:04:08;Error;The RAID set \"Data\" of Controller 1 is broken: "
                           "Disk1 (WD-WCC4E1234567) is gone.\r\n");
    EventLogPage page(&background);
    page.show();
    // The scroll range is worked out during layout, so the page has to be shown and its events
    // processed before the range is read.
    QCoreApplication::processEvents();
    QScrollBar* across = page.logTable()->horizontalScrollBar();
    // Without a range the first column would sit at 0 in any case, and the final check would prove
    // nothing.
    ASSERT_GT(across->maximum(), 0);
    across->setValue(across->maximum());
    answer = QMessageBox::Yes;
    page.slotClearEvent();
    g_RaidAPI.logEvent({QDateTime::currentDateTime(), 0, "Disk0 (WD-WCC4E7654321) of Controller 1 is plugged.",
                        "Controller 1"});
    page.slotRefreshGUIData(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.logTable()->columnViewportPosition(0), 0);
}

}  // namespace
