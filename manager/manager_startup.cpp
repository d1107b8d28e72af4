#include "manager_startup.h"

#include <QApplication>
#include <QDir>

#include <memory>

#include "corvan_wire.h"
#include "drive_access.h"
#include "emulated_backend.h"
#include "instance_control.h"
#include "machine_lock.h"
#include "mainwindow.h"
#include "ostrel_raid_api.h"
#include "quit_on_signal.h"
#include "sector_journal.h"
#include "skinfont.h"
#include "system_drives.h"
#include "transport.h"

namespace {

// The emulated drive set when CORVAN_EMULATOR names one, else the
// machine's own drives.
std::unique_ptr<corvan::DriveBackend> makeDriveBackend()
{
    if (auto emulated = emu::backendFromEnvironment()) {
        return emulated;
    }
    return corvan::MakeSystemDriveBackend();
}

// Keeps the drive backend and the machine-wide drive lock installed in the
// library while it exists, so that two managers never interleave their
// exchanges with a drive.
class InstalledDrives
{
public:
    InstalledDrives() : backend(makeDriveBackend()), machineLock(corvan::MakeSystemMachineLock())
    {
        corvan::SetMachineLock(machineLock.get());
        corvan::SetDriveBackend(backend.get());
    }
    ~InstalledDrives()
    {
        corvan::SetDriveBackend(nullptr);
        corvan::SetMachineLock(nullptr);
    }
    InstalledDrives(const InstalledDrives&) = delete;
    InstalledDrives& operator=(const InstalledDrives&) = delete;

private:
    std::unique_ptr<corvan::DriveBackend> backend;
    std::unique_ptr<corvan::MachineLock> machineLock;
};

// Puts back any command sector that an earlier run left overwritten.
void restoreCommandSectors(const QString& appDir)
{
    corvan::SetJournalDirectory(QDir(appDir).filePath(QStringLiteral("journal")).toStdString());
    corvan::BuildCrcTable();
    corvan::RestoreJournal();
}

// The first enumeration; false when a termination request came meanwhile.
bool scanAtStart()
{
    int32_t found;
    {
        const StopScanOnTermination stopScan;
        found = g_RaidAPI.enumerateControllers();
    }
    if (terminationRequested()) {
        return false;
    }
    g_RaidAPI.setHasControllers(found > 0);
    return true;
}

}  // namespace

bool startsHidden(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.at(1).compare(QLatin1String("min"), Qt::CaseInsensitive) == 0;
}

int runManager(const QStringList& arguments)
{
    g_RaidAPI.setAppDir(chooseApplicationDir(QCoreApplication::applicationDirPath()));
    if (!instanceControl().acquire(kSingleInstanceName)) {
        instanceControl().activateRunning(kManagerWindowTitle);
        return 1;
    }
    InstalledDrives drives;
    g_RaidAPI.setCommandSignature(corvan::wire::kSignatureWord);
    restoreCommandSectors(g_RaidAPI.appDir());
    if (!scanAtStart()) {
        return 0;  // asked to end during the scan: no window
    }
    g_RaidAPI.timeStampFile(1);
    g_RaidAPI.setShowAtStart(!startsHidden(arguments));

    useSansFallbackByDefault();
    OstrelRaidMgrDlg window;
    // A second start looks for the window itself, which the toolkit would
    // otherwise make only when it is first shown: not yet after a hidden start.
    window.winId();
    window.setVisible(g_RaidAPI.showAtStart());
    return QApplication::exec();
}
