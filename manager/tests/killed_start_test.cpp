// The manager program killed in the middle of its start-up exchange with a
// drive, then started again on the same drives: the next start puts back
// what the killed one left in the command sectors. The drives are image
// files without a partition table, so each exchange goes to sector 62; files
// give no model or serial. Linux only: the kill point is found with inotify.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>

namespace {

constexpr qsizetype kSectorSize = 512;
constexpr qsizetype kCommandSector = 62;  // of a disk whose LBA 0 holds no partition table
// A kill can come after the exchange it was meant for has ended; so many
// tries for one that comes in time.
constexpr int kKillAttempts = 30;
// Bounds a wait for the manager only against a hang: a loaded machine
// under the sanitizers may take long to start it.
constexpr int kManagerWaitMs = 60000;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putContent(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray commandSectorOf(const QByteArray& image)
{
    return image.mid(kCommandSector * kSectorSize, kSectorSize);
}

// The first sector in which two images differ, or their sizes; -1 when
// they are equal.
qsizetype firstDifferentSector(const QByteArray& a, const QByteArray& b)
{
    for (qsizetype at = 0; at < std::max(a.size(), b.size()); at += kSectorSize) {
        if (a.mid(at, kSectorSize) != b.mid(at, kSectorSize)) {
            return at / kSectorSize;
        }
    }
    return -1;
}

// Runs one of e2fsprogs' tools (from /usr/sbin too, which a user's PATH
// may lack); what went wrong, with the tool's output, when it fails.
std::optional<QString> runTool(const QString& name, const QStringList& arguments)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    }
    if (path.isEmpty()) {
        return name + QStringLiteral(" is missing: scripts/install-deps.sh installs e2fsprogs");
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(path, arguments);
    tool.waitForFinished(-1);
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) {
        return std::nullopt;
    }
    return QStringLiteral("%1 %2 ended with %3:\n%4")
        .arg(name, arguments.join(QLatin1Char(' ')))
        .arg(tool.exitCode())
        .arg(QString::fromLocal8Bit(tool.readAll()));
}

struct Image {
    QString path;
    QByteArray original;
};

// What a kill at the manager's first write to an image left.
enum class Kill {
    MidExchange,  // the manager's sector in the image, the sector's back-up in the journal
    TooLate,      // the exchange had put the sector back already
    NeverWrote,   // the manager ended, or hung, before it wrote to the image
};

// The manager program, copied into a folder of the test's own: the manager
// keeps its journal and files beside the program when it can write there.
// Its runtime folder and home are the test's too.
class KilledManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        const QDir root(scratch.path());
        for (const char* folder : {"app", "runtime", "home"}) {
            ASSERT_TRUE(root.mkdir(QLatin1String(folder)));
        }
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        appDir = root.filePath(QStringLiteral("app"));
        program = QDir(appDir).filePath(QFileInfo(QStringLiteral(MANAGER_PROGRAM)).fileName());
        ASSERT_TRUE(QFile::copy(QStringLiteral(MANAGER_PROGRAM), program));
        log = root.filePath(QStringLiteral("manager.log"));

        environment.remove(QStringLiteral("CORVAN_EMULATOR"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));  // the user's session bus
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            environment.remove(QLatin1String(variable));  // all under the test's home
        }
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        // A whole-disk ext4 file system: its first sectors hold no partition table.
        ext4.path = root.filePath(QStringLiteral("ext4.img"));
        QFile file(ext4.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(12 << 20));
        file.close();
        const auto made = runTool(QStringLiteral("mkfs.ext4"), {QStringLiteral("-F"), QStringLiteral("-q"), ext4.path});
        ASSERT_FALSE(made) << made->toStdString();
        ext4.original = contentOf(ext4.path);

        // A blank disk with data of its own in sector 62.
        blank.path = root.filePath(QStringLiteral("blank.img"));
        blank.original = QByteArray(4 << 20, '\0');
        for (qsizetype i = 0; i < kSectorSize; ++i) {
            blank.original[kCommandSector * kSectorSize + i] = static_cast<char>(i * 13 + 7);
        }
        ASSERT_TRUE(putContent(blank.path, blank.original));
    }

    void TearDown() override
    {
        if (HasFailure() && QFile::exists(log)) {
            std::cout << "The manager's output:\n" << contentOf(log).toStdString() << std::flush;
        }
    }

    // Starts the manager on `drives` (paths separated by commas), its output
    // to the log after a line that tells the run.
    void start(QProcess& manager, const QString& drives, const QString& run)
    {
        QFile file(log);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(QStringLiteral("--- %1\n").arg(run).toLocal8Bit());
        }
        QProcessEnvironment forRun = environment;
        forRun.insert(QStringLiteral("CORVAN_DRIVES"), drives);
        manager.setProcessEnvironment(forRun);
        manager.setProcessChannelMode(QProcess::MergedChannels);
        manager.setStandardOutputFile(log, QIODevice::Append);
        manager.start(program, {});
    }

    QStringList journalEntries() const
    {
        const QDir journal(QDir(appDir).filePath(QStringLiteral("journal")));
        return journal.entryList({QStringLiteral("*.entry")}, QDir::Files);
    }

    // The images as they were made, the program's folder with the program alone.
    bool reset()
    {
        bool done = putContent(ext4.path, ext4.original) && putContent(blank.path, blank.original);
        const QDir folder(appDir);
        for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.filePath() == program) {
                continue;
            }
            const bool removed =
                entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
            done = removed && done;
        }
        return done;
    }

    // Starts the manager on `image` alone and kills it at its first write to
    // the image: a wake-up sector of its first exchange, which it writes
    // once the sector's back-up is in the journal.
    Kill killAtFirstWrite(const Image& image)
    {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(image.path).constData(), IN_MODIFY) < 0) {
            ADD_FAILURE() << "cannot watch " << image.path.toStdString();
            return Kill::NeverWrote;
        }
        const qsizetype entriesBefore = journalEntries().size();
        QProcess manager;
        start(manager, image.path, QStringLiteral("killed at its first write to ") + image.path);
        bool written = false;
        if (manager.waitForStarted()) {
            const QDeadlineTimer hang(kManagerWaitMs);
            pollfd modified{watch, POLLIN, 0};
            // Checks now and then that the manager is still there to write.
            while (!(written = ::poll(&modified, 1, 100) > 0) && !hang.hasExpired() && !manager.waitForFinished(0)) {
            }
        }
        manager.kill();
        manager.waitForFinished(-1);
        ::close(watch);
        if (!written) {
            return Kill::NeverWrote;
        }
        const bool sectorLeft = commandSectorOf(contentOf(image.path)) != commandSectorOf(image.original);
        return sectorLeft && journalEntries().size() > entriesBefore ? Kill::MidExchange : Kill::TooLate;
    }

    QTemporaryDir scratch;
    QString appDir, program, log;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Image ext4, blank;
};

// One kill for each image, so that each is left with the manager's sector
// and the journal with both back-ups; then a whole start on both.
TEST_F(KilledManager, TheNextStartPutsBackWhatItLeftInTheCommandSectorsOfImageFiles)
{
    Kill kill = Kill::TooLate;
    for (int attempt = 0; attempt < kKillAttempts && kill == Kill::TooLate; ++attempt) {
        ASSERT_TRUE(reset());
        kill = killAtFirstWrite(ext4);
        if (kill == Kill::MidExchange) {
            kill = killAtFirstWrite(blank);
        }
    }
    ASSERT_NE(kill, Kill::NeverWrote) << "the manager never wrote to the image it was started on";
    ASSERT_EQ(kill, Kill::MidExchange) << "in " << kKillAttempts << " attempts no kill came while an exchange "
                                       << "with each image had the manager's sector in sector " << kCommandSector
                                       << " and the sector's back-up in the journal";

    QProcess manager;
    start(manager, ext4.path + QLatin1Char(',') + blank.path, QStringLiteral("started again on both images"));
    ASSERT_TRUE(manager.waitForStarted());
    // Written once the journal is restored and the first scan is over.
    const QString stamp = QDir(appDir).filePath(QStringLiteral("Ostrel.cfg"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(stamp) || manager.state() == QProcess::NotRunning; }, kManagerWaitMs));
    ASSERT_TRUE(QFile::exists(stamp)) << "the manager ended before its first scan was over";
    ::kill(static_cast<pid_t>(manager.processId()), SIGTERM);
    ASSERT_TRUE(manager.waitForFinished(kManagerWaitMs));
    EXPECT_EQ(manager.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(manager.exitCode(), 0);

    for (const Image* image : {&ext4, &blank}) {
        const qsizetype sector = firstDifferentSector(contentOf(image->path), image->original);
        EXPECT_EQ(sector, -1) << image->path.toStdString() << " differs from its original in sector " << sector;
    }
    EXPECT_TRUE(journalEntries().isEmpty()) << "left in the journal: " << journalEntries().join(' ').toStdString();
    const auto checked = runTool(QStringLiteral("e2fsck"), {QStringLiteral("-fn"), ext4.path});
    EXPECT_FALSE(checked) << checked->toStdString();
}

}  // namespace
