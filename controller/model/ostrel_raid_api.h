// COstrelRaidAPI: the manager's one model object. It holds the program's
// picture of every controller, the current selection, the flags that the
// threads share, the password hand-over, the application directory and the
// event-log entries not yet shown, and wraps the controller library for the
// user interface and the worker threads.
//
// Every operation that calls the library holds the recursive accessMutex
// for its whole run, so library calls never overlap. The records, the
// count, the current controller and RAID set, the pending events and the
// other plain fields are guarded by the short recordMutex instead: a scan
// or re-read fills temporaries under accessMutex and swaps them in under
// recordMutex, so that the window's reads never wait for a library call.
// recordMutex is taken inside accessMutex, never around it, and nothing
// else is taken while it is held. The four flags each have their own
// reader-writer lock, taken inside accessMutex, never around it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <array>
#include <cstdint>

#include "corvan_records.h"
#include "queries.h"
#include "raid_library.h"
#include "sync_locker.h"

using corvan::CONTROLLER_EVENT;
using corvan::CONTROLLER_INFO;
using corvan::CONTROLLER_RECORD;
using corvan::CONTROLLER_STATUS;
using corvan::CORVAN_EVENTINFO;
using corvan::DISK_PORT;
using corvan::FREE_DISK_LIST;
using corvan::RAID_PORT;
using corvan::RAID_SETUP;
using corvan::SMART_DATA;

constexpr uint8_t kNone = 127;  // no RAID set, member or port selected

#pragma pack(push, 1)
struct DISK_LIST {
    DISK_PORT ports[corvan::kPortCount];
    uint8_t portNumbers[corvan::kPortCount];
};
struct RAID_LIST {
    RAID_PORT raids[corvan::kRaidSlotCount];
    uint8_t raidSlots[corvan::kRaidSlotCount];
};
#pragma pack(pop)

// The password hand-over between the password dialog and the configuration
// page: 8 Latin-1 bytes per buffer, zero-filled, no terminating NUL when full.
struct PendingPassword {
    enum Mode : int32_t { None = 0, ExistingPasswords = 1, PasswordChange = 2 };
    int32_t mode = None;
    char a[8] = {};
    char b[8] = {};
    char c[8] = {};
};

// One announced event. Its level names: StatusTextTables::EventLevelNames.
struct EventLogEntry {
    QDateTime time;
    uint8_t level = 0;  // 0 Info, 1 Warning, 2 Error
    QString message;
    QString source;
};

// A selection as six bytes {kind, controller, RAID slot, member, membership
// slot, port}; 127 means none.
using SelectionKey = QByteArray;
enum SelectionKind : uint8_t {
    kSelectNothing = 0,
    kSelectController = 1,
    kSelectRaid = 2,
    kSelectMember = 3,
    kSelectSingleMemberDisk = 4,
    kSelectSingleDisk = 5,
};

class COstrelRaidAPI {
public:
    explicit COstrelRaidAPI(RaidLibrary& library = CorvanLibrary());
    virtual ~COstrelRaidAPI();
    COstrelRaidAPI(const COstrelRaidAPI&) = delete;
    COstrelRaidAPI& operator=(const COstrelRaidAPI&) = delete;

    // The library that the model and the threads call.
    RaidLibrary& library() const { return *m_library; }
    void setLibrary(RaidLibrary& library);

    // --- Settings and flags ---------------------------------------------------
    void setAppDir(const QString& path);
    QString appDir() const;
    void setShowAtStart(uint8_t show);
    uint8_t showAtStart() const;
    void setHasControllers(uint8_t has);
    uint8_t hasControllers() const;
    void setCommandSignature(uint32_t word);
    // Asks a scan, change check or event poll in progress to end early.
    void setLibraryStop(bool stop);

    void setConfiguring(uint8_t on);
    uint8_t isConfiguring() const;
    void setMonitorBusy(uint8_t on);
    uint8_t isMonitorBusy() const;
    void setSpareFlag(uint8_t on);
    uint8_t spareFlag() const;

    void setPendingPassword(int32_t mode, const char a[8], const char b[8], const char c[8]);
    void pendingPassword(int32_t* mode, char a[8], char b[8], char c[8]) const;
    // Copies the hand-over out and clears it: the receiver's way to read it.
    PendingPassword takePendingPassword();
    void storeSpareBlock(const uint8_t block[64]);

    int32_t controllerCount() const;
    uint8_t currentController() const;
    uint8_t currentRaid() const;
    int32_t copyRecords(CONTROLLER_RECORD out[4]) const;
    // For a caller that calls the library directly: hold it with an
    // AccessLocker for the whole call. It serialises the library only; the
    // records change through the model's operations.
    QRecursiveMutex& accessMutex() const { return m_accessMutex; }

    // --- Library wrappers ------------------------------------------------------
    bool isHardwareChanged();
    bool hasControllerEvent(int32_t controller, int32_t* kind);
    // True only when the library read the controller and found events.
    bool readControllerEvents(int32_t controller, CONTROLLER_INFO* previous, CONTROLLER_EVENT events[10],
                              int32_t* count);
    bool configureRaid(uint8_t controller, int32_t count1, const RAID_SETUP list1[], int32_t count2,
                       const RAID_SETUP list2[], int32_t mode);
    bool setRaidPassword(int32_t controller, uint8_t raidSlot, const char password[8]);
    // The rebuild percentage of a set as the last enumeration or monitor
    // cycle read it (the controller is not asked); -1 when it could not be
    // computed or the set does not rebuild.
    int32_t rebuildPercent(int32_t controller, int32_t raidSlot) const;
    int32_t raidCapacity(const RAID_SETUP& request);
    bool readControllerStatus(int32_t controller, CONTROLLER_STATUS* out);
    int32_t updateFirmware(int32_t controller, int32_t reserved, int32_t length, const uint8_t* image);
    uint32_t firmwareProgress();

    // --- Record reading --------------------------------------------------------
    int32_t enumerateControllers();
    bool refreshController(int32_t controller);
    // Asks the controller for the rebuild percentage of each of its sets
    // that rebuilds or backs up, for rebuildPercent.
    void refreshRebuildPercents(int32_t controller);
    bool readSmartData(int32_t controller, SMART_DATA out[5]);
    // readSmartData into the SMART part of the model's own record.
    bool refreshSmartData(int32_t controller);
    // Re-reads one RAID slot of one controller into the model's record; the
    // record changes only when the read succeeded.
    bool rereadRaid(int32_t controller, int32_t raidSlot);
    bool smartRefreshDue();
    int32_t listDisks(const CONTROLLER_INFO& info, DISK_LIST* list) const;
    int32_t listRaids(const CONTROLLER_INFO& info, RAID_LIST* list) const;
    bool readAllRaidInfo(int32_t controller, RAID_PORT out[5]);
    bool readAllPortInfo(int32_t controller, DISK_PORT out[5]);

    // --- Selection keys and record queries ----------------------------------
    void normaliseSelection(SelectionKey& key);
    int32_t trayStateIndex(const CONTROLLER_RECORD& record) const;
    static void swappedString(const char field[], QString& out, uint8_t length);
    static void plainString(const char field[], QString& out, uint8_t length);
    static int32_t capacityText(uint8_t unitFlag, uint32_t value, QString& out);
    uint32_t diskSpaceInRaids(const CONTROLLER_INFO& info, uint8_t port, uint8_t* flags, int32_t sizes[2],
                              int32_t offsets[2], uint8_t raidSlots[2], uint8_t members[2]) const;
    void diskMembershipFlags(const CONTROLLER_INFO& info, uint8_t port, uint8_t* flags) const;
    bool isCurrentRaidRebuilding() const;
    bool isBackupPossible(const CONTROLLER_INFO& info) const;
    bool isSystemDiskSignature(const uint8_t image[512]);
    bool isSystemDiskGuid(const uint8_t lba1[512]);
    bool involvesSystemDisk(int32_t controller, int32_t n, const uint8_t ports[]);

    // --- RAID planning ---------------------------------------------------------
    bool planRaid(const CONTROLLER_INFO& info, int32_t level, RAID_SETUP* out, uint8_t backupPossible);
    bool planRaidAny(const CONTROLLER_INFO& info, int32_t level, RAID_SETUP* out);
    int32_t listFreeDisks(const CONTROLLER_INFO& info, FREE_DISK_LIST* list) const;
    int32_t supportedRaidLevels(int32_t controller, uint8_t levels[7]) const;
    bool commonRaidPassword(const CONTROLLER_INFO& info, const int32_t raidSlotList[], int32_t n, uint8_t* hasPassword,
                            char password[8]) const;
    int32_t distinctRaidPasswords(const CONTROLLER_INFO& info, char first[8], char second[8]) const;

    // --- Event log and time-stamp file ------------------------------------
    void logEvent(const EventLogEntry& entry);
    bool timeStampFile(uint8_t write);
    QList<EventLogEntry> takePendingEvents();
    QString eventLogPath() const;
    QString timeStampPath() const;

private:
    const CONTROLLER_RECORD* recordOf(int32_t controller) const;
    // The SMART blocks of the RAID-member disks that `info` lists.
    bool readSmartInto(int32_t controller, const CONTROLLER_INFO& info, SMART_DATA out[5]);
    using RebuildPercents = std::array<int32_t, corvan::kRaidSlotCount>;
    RebuildPercents readRebuildPercents(int32_t controller, const CONTROLLER_INFO& info);
    void fallBackToController(SelectionKey& key);
    bool acceptRaidSelection(SelectionKey& key, const CONTROLLER_INFO& info);

    RaidLibrary* m_library;
    uint8_t m_configuring = 0;
    uint8_t m_monitorBusy = 0;
    uint8_t m_spareFlag = 0;
    uint8_t m_hasControllers = 0;
    int32_t m_smartTick = 0;
    QString m_appDir;
    PendingPassword m_pendingPassword;
    uint8_t m_showAtStart = 0;
    int32_t m_count = 0;
    uint8_t m_currentController = 0;
    uint8_t m_currentRaid = kNone;
    CONTROLLER_RECORD m_records[corvan::kMaxControllers] = {};
    std::array<RebuildPercents, corvan::kMaxControllers> m_rebuildPercents;
    QList<EventLogEntry> m_pendingEvents;
    uint8_t m_spareBlock[64] = {};
    mutable QRecursiveMutex m_accessMutex;
    mutable QMutex m_recordMutex;
    QMutex m_logFileMutex;  // keeps the lines of the event log file whole
};

extern COstrelRaidAPI g_RaidAPI;

// The folder for "Ostrel.cfg" and the event log: `programDir` when files can
// be created there, else the platform's per-user data folder (created when
// missing).
QString chooseApplicationDir(const QString& programDir);
