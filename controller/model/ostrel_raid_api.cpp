/*
 * Keeps a model of the controllers in memory and is the gate through which its callers reach the
 * RaidLibrary. Two locks divide the work: the access lock lets one library call run at a time, and
 * the record lock guards the cached records, percentages and pending data. Where both are needed,
 * the access lock is taken first; the other order could deadlock. Refreshes read from the library
 * into local copies and take the record lock just to store them. Stopping the library and asking
 * for update progress bypass the access lock, because they must get through while a long call
 * holds it.
 */
#include "ostrel_raid_api.h"

#include "sync_locker.h"
#include <QReadWriteLock>
#include <algorithm>
#include <cstring>

#include "secure_wipe.h"

using namespace corvan;

namespace {

// The flags' locks are leaves: each is held only for its one read or write.
QReadWriteLock g_configuringLock;
QReadWriteLock g_monitorBusyLock;
QReadWriteLock g_spareFlagLock;

void writeFlag(QReadWriteLock& lock, uint8_t& flag, uint8_t value) {
    FlagLocker locker(lock, true);
    flag = value;
}

uint8_t readFlag(QReadWriteLock& lock, const uint8_t& flag) {
    FlagLocker locker(lock, false);
    // The return value is copied before the locker is destroyed, so the read still happens under
    // the lock.
    return flag;
}

// Guards the methods that index the cached arrays. Plain wrappers such as configureRaid pass the
// number on unchecked.
bool validController(int32_t controller) { return controller >= 0 && controller < kMaxControllers; }

}  // namespace

COstrelRaidAPI g_RaidAPI;

COstrelRaidAPI::COstrelRaidAPI(RaidLibrary& library) : m_library(&library) {
    // -1 stands for "no percentage"; a zero would look like a rebuild that has just begun.
    for (RebuildPercents& percents : m_rebuildPercents)
        percents.fill(-1);
}

COstrelRaidAPI::~COstrelRaidAPI() {
    wipeSecret(&m_pendingPassword, sizeof m_pendingPassword);
}

void COstrelRaidAPI::setLibrary(RaidLibrary& library) {
    // Waits for a running library call to end, so the pointer does not change under it. Only the
    // address is kept: the library is not owned and must outlive its use here.
    AccessLocker locker(m_accessMutex);
    m_library = &library;
}

// --- Settings and flags ---------------------------------------------------------

void COstrelRaidAPI::setAppDir(const QString& path) {
    RecordLocker locker(m_recordMutex);
    m_appDir = path;
}

QString COstrelRaidAPI::appDir() const {
    RecordLocker locker(m_recordMutex);
    return m_appDir;
}

void COstrelRaidAPI::setShowAtStart(uint8_t show) { m_showAtStart = show; }
uint8_t COstrelRaidAPI::showAtStart() const { return m_showAtStart; }
void COstrelRaidAPI::setHasControllers(uint8_t has) { m_hasControllers = has; }
uint8_t COstrelRaidAPI::hasControllers() const { return m_hasControllers; }

// Without the access lock: the call to stop holds it.
void COstrelRaidAPI::setLibraryStop(bool stop) { m_library->SetLibraryStop(stop); }

void COstrelRaidAPI::setCommandSignature(uint32_t word) {
    AccessLocker locker(m_accessMutex);
    m_library->SetCommandSignature(word);
}

void COstrelRaidAPI::setConfiguring(uint8_t on) { writeFlag(g_configuringLock, m_configuring, on); }
uint8_t COstrelRaidAPI::isConfiguring() const { return readFlag(g_configuringLock, m_configuring); }
void COstrelRaidAPI::setMonitorBusy(uint8_t on) { writeFlag(g_monitorBusyLock, m_monitorBusy, on); }
uint8_t COstrelRaidAPI::isMonitorBusy() const { return readFlag(g_monitorBusyLock, m_monitorBusy); }
void COstrelRaidAPI::setSpareFlag(uint8_t on) { writeFlag(g_spareFlagLock, m_spareFlag, on); }
uint8_t COstrelRaidAPI::spareFlag() const { return readFlag(g_spareFlagLock, m_spareFlag); }

// The three parts are fixed blocks of eight bytes, not strings. Eight bytes are read from each
// pointer whatever they hold, so a shorter password must be padded by the caller.
void COstrelRaidAPI::setPendingPassword(int32_t mode, const char a[8], const char b[8], const char c[8]) {
    RecordLocker locker(m_recordMutex);
    m_pendingPassword.mode = mode;
    std::memcpy(m_pendingPassword.a, a, 8);
    std::memcpy(m_pendingPassword.b, b, 8);
    std::memcpy(m_pendingPassword.c, c, 8);
}

// Leaves the pending password in place, unlike takePendingPassword. The caller's arrays then hold
// further copies of it.
void COstrelRaidAPI::pendingPassword(int32_t* mode, char a[8], char b[8], char c[8]) const {
    RecordLocker locker(m_recordMutex);
    *mode = m_pendingPassword.mode;
    std::memcpy(a, m_pendingPassword.a, 8);
    std::memcpy(b, m_pendingPassword.b, 8);
    std::memcpy(c, m_pendingPassword.c, 8);
}

PendingPassword COstrelRaidAPI::takePendingPassword() {
    RecordLocker locker(m_recordMutex);
    // Copy and wipe happen under one lock, so two callers cannot both take the same password. The
    // wipe covers the mode as well. The returned copy is the caller's to wipe.
    PendingPassword taken = m_pendingPassword;
    wipeSecret(&m_pendingPassword, sizeof m_pendingPassword);
    return taken;
}

void COstrelRaidAPI::storeSpareBlock(const uint8_t block[64]) {
    RecordLocker locker(m_recordMutex);
    std::memcpy(m_spareBlock, block, sizeof m_spareBlock);
}

int32_t COstrelRaidAPI::controllerCount() const {
    RecordLocker locker(m_recordMutex);
    return m_count;
}

uint8_t COstrelRaidAPI::currentController() const {
    RecordLocker locker(m_recordMutex);
    return m_currentController;
}

uint8_t COstrelRaidAPI::currentRaid() const {
    RecordLocker locker(m_recordMutex);
    return m_currentRaid;
}

int32_t COstrelRaidAPI::copyRecords(CONTROLLER_RECORD out[4]) const {
    RecordLocker locker(m_recordMutex);
    // Copies the whole array, not just the counted records, so `out` needs room for all of them.
    // The count is read under the same lock and therefore belongs to these records.
    std::memcpy(out, m_records, sizeof m_records);
    return m_count;
}

const CONTROLLER_RECORD* COstrelRaidAPI::recordOf(int32_t controller) const {
    // The pointer leads into the model itself, so what it shows changes with the next refresh;
    // copyRecords gives a copy that stays as it is.
    return validController(controller) ? &m_records[controller] : nullptr;
}

// --- Library wrappers -------------------------------------------------------------

bool COstrelRaidAPI::isHardwareChanged() {
    AccessLocker locker(m_accessMutex);
    return m_library->DetectHardwareChange();
}

bool COstrelRaidAPI::hasControllerEvent(int32_t controller, int32_t* kind) {
    AccessLocker locker(m_accessMutex);
    return m_library->PollControllerEvents(controller, kind);
}

bool COstrelRaidAPI::readControllerEvents(int32_t controller, CONTROLLER_INFO* previous, CONTROLLER_EVENT events[10],
                                          int32_t* count) {
    AccessLocker locker(m_accessMutex);
    // -1: the controller could not be read; 0: nothing was computed.
    return m_library->ControllerEvent(controller, previous, events, count) > 0;
}

bool COstrelRaidAPI::configureRaid(uint8_t controller, int32_t count1, const RAID_SETUP list1[], int32_t count2,
                                   const RAID_SETUP list2[], int32_t mode) {
    AccessLocker locker(m_accessMutex);
    return m_library->WriteRaidConfig(controller, count1, list1, count2, list2, mode);
}

bool COstrelRaidAPI::setRaidPassword(int32_t controller, uint8_t raidSlot, const char password[8]) {
    // Zeroed first, so that the 64 bytes behind the password reach the library as zeros and not as
    // leftovers from the stack.
    char block[72] = {};
    std::memcpy(block, password, 8);
    bool ok;
    {
        AccessLocker locker(m_accessMutex);
        // The result is kept in a variable so that the block can be wiped before returning,
        // whether the call succeeded or not.
        ok = m_library->SetSetupPassword(controller, raidSlot, block);
    }
    wipeSecret(block, sizeof block);
    return ok;
}

// Answers from the cache without asking the library, so the figure is as old as the last
// enumeration or refreshRebuildPercents call.
int32_t COstrelRaidAPI::rebuildPercent(int32_t controller, int32_t raidSlot) const {
    if (!validController(controller) || raidSlot < 0 || raidSlot >= kRaidSlotCount)
        return -1;
    RecordLocker locker(m_recordMutex);
    return m_rebuildPercents[controller][raidSlot];
}

int32_t COstrelRaidAPI::raidCapacity(const RAID_SETUP& request) {
    AccessLocker locker(m_accessMutex);
    return m_library->GetRaidCapacity(request);
}

bool COstrelRaidAPI::readControllerStatus(int32_t controller, CONTROLLER_STATUS* out) {
    AccessLocker locker(m_accessMutex);
    return m_library->GetControllerStatus(controller, out);
}

int32_t COstrelRaidAPI::updateFirmware(int32_t controller, int32_t reserved, int32_t length, const uint8_t* image) {
    // Held until the update ends: other wrappers that need the access lock wait that long.
    AccessLocker locker(m_accessMutex);
    return m_library->UpdateFirmware(controller, reserved, length, image);
}

// Read without the access lock: the update holds it for its whole run.
uint32_t COstrelRaidAPI::firmwareProgress() {
    return m_library->GetUpdateProgress();
}

// --- Record reading -----------------------------------------------------------------

// The reads below fill temporaries under the access lock and swap them into
// the model under the record lock, so that a copy of the records never
// waits for the drives.

int32_t COstrelRaidAPI::enumerateControllers() {
    // readControllerStatus, called below, takes this lock again on the same thread, so the mutex
    // has to be recursive.
    AccessLocker locker(m_accessMutex);
    CONTROLLER_INFO found[kMaxControllers] = {};
    const int32_t count = m_library->EnumerateControllers(found);
    if (count < 0)
        return count;  // stopped part-way: the records stay as they were
    // `found` has room for kMaxControllers entries; a larger count from the library would send the
    // loop and later readers past the end.
    const int32_t kept = std::clamp(count, 0, static_cast<int32_t>(kMaxControllers));
    // Starts as zeros, so places behind the last controller found are cleared in the model and do
    // not keep an old controller.
    CONTROLLER_RECORD fresh[kMaxControllers] = {};
    std::array<RebuildPercents, kMaxControllers> percents;
    for (int32_t i = 0; i < kMaxControllers; ++i) {
        percents[i].fill(-1);
        if (i >= kept)
            continue;
        // The info must be in place first: the SMART and rebuild reads below choose their ports
        // and slots from it. A failed status or SMART read does not drop the controller from the
        // list.
        fresh[i].info = found[i];
        readControllerStatus(i, &fresh[i].status);
        readSmartInto(i, fresh[i].info, fresh[i].smart);
        percents[i] = readRebuildPercents(i, fresh[i].info);
    }
    // Count, records and percentages change under one lock, so a reader never sees the new count
    // with old records.
    RecordLocker records(m_recordMutex);
    m_count = kept;
    std::memcpy(m_records, fresh, sizeof m_records);
    m_rebuildPercents = percents;
    return kept;
}

bool COstrelRaidAPI::refreshController(int32_t controller) {
    if (!validController(controller))
        return false;
    AccessLocker locker(m_accessMutex);
    CONTROLLER_RECORD fresh = {};
    // Only this read decides the result. When it fails the old record stays; when the status or
    // SMART read fails, the new record is stored all the same. The count and the rebuild
    // percentages are not touched.
    if (!m_library->GetControllerInfo(controller, &fresh.info))
        return false;
    readControllerStatus(controller, &fresh.status);
    readSmartInto(controller, fresh.info, fresh.smart);
    RecordLocker records(m_recordMutex);
    m_records[controller] = fresh;
    return true;
}

void COstrelRaidAPI::refreshRebuildPercents(int32_t controller) {
    if (!validController(controller))
        return;
    AccessLocker locker(m_accessMutex);
    CONTROLLER_INFO info;
    {
        RecordLocker records(m_recordMutex);
        // Copied out so that the record lock is free again before the slow drive reads start. The
        // slots are picked from this cached info, so a rebuild that began after the last refresh
        // is not noticed until refreshController or rereadRaid has run.
        info = m_records[controller].info;
    }
    const RebuildPercents fresh = readRebuildPercents(controller, info);
    RecordLocker records(m_recordMutex);
    m_rebuildPercents[controller] = fresh;
}

// Calls the library directly, so the caller must already hold the access lock.
COstrelRaidAPI::RebuildPercents COstrelRaidAPI::readRebuildPercents(int32_t controller, const CONTROLLER_INFO& info) {
    RebuildPercents percents;
    percents.fill(-1);
    for (int slot = 0; slot < kRaidSlotCount; ++slot) {
        const RAID_PORT& raid = info.raids[slot];
        // Just the sets in one of these two states cost a library call; the other slots keep -1.
        if (IsRaidSet(raid) && (raid.state == kRaidRebuilding || raid.state == kRaidBackup))
            percents[slot] = m_library->GetRebuildPercent(controller, slot);
    }
    return percents;
}

bool COstrelRaidAPI::readSmartData(int32_t controller, SMART_DATA out[5]) {
    if (!validController(controller)) {
        // Even a refused call fills the array, so the caller does not read uninitialised entries.
        std::memset(out, 0, sizeof(SMART_DATA) * kPortCount);
        return false;
    }
    AccessLocker locker(m_accessMutex);
    CONTROLLER_INFO info;
    {
        RecordLocker records(m_recordMutex);
        info = m_records[controller].info;
    }
    return readSmartInto(controller, info, out);
}

// The caller must hold the access lock. True means that at least one port was read: with three
// members and one failed read the result is still true, and the failed port's entry is zero.
bool COstrelRaidAPI::readSmartInto(int32_t controller, const CONTROLLER_INFO& info, SMART_DATA out[5]) {
    std::memset(out, 0, sizeof(SMART_DATA) * kPortCount);
    bool anyRead = false;
    for (int port = 0; port < kPortCount; ++port) {
        const DISK_PORT& disk = info.ports[port];
        if (disk.state != kPortRaidMember)
            continue;
        // The disk of a one-member entry is shown as a plain disk: no SMART read.
        if (disk.firstFlag && disk.firstRaidSlot < kRaidSlotCount) {
            // The range test before this line keeps the index inside `raids`; a disk without a
            // usable slot number skips this check and is read.
            const RAID_PORT& raid = info.raids[disk.firstRaidSlot];
            if (raid.existence == kSlotSingleMember && raid.memberCount == 1)
                continue;
        }
        // A failed read may have filled part of the entry, so it is zeroed again.
        if (m_library->GetSmartData(controller, port, &out[port]))
            anyRead = true;
        else
            std::memset(&out[port], 0, sizeof(SMART_DATA));
    }
    return anyRead;
}

bool COstrelRaidAPI::refreshSmartData(int32_t controller) {
    if (!validController(controller))
        return false;
    AccessLocker locker(m_accessMutex);
    SMART_DATA fresh[kPortCount];
    // Takes the access lock a second time. The outer hold spans read and store, so another refresh
    // cannot slip in between and be overwritten by older data.
    const bool anyRead = readSmartData(controller, fresh);
    RecordLocker records(m_recordMutex);
    // Stored even when no port could be read: the old values then give way to zeros.
    std::memcpy(m_records[controller].smart, fresh, sizeof fresh);
    return anyRead;
}

bool COstrelRaidAPI::rereadRaid(int32_t controller, int32_t raidSlot) {
    if (!validController(controller) || raidSlot < 0 || raidSlot >= kRaidSlotCount)
        return false;
    AccessLocker locker(m_accessMutex);
    RAID_PORT fresh = {};
    // Reads into a local first, so a failed read leaves the cached set as it was. On success just
    // this one slot changes, and its rebuild percentage does not.
    if (!m_library->GetRaidInfo(controller, raidSlot, &fresh))
        return false;
    RecordLocker records(m_recordMutex);
    m_records[controller].info.raids[raidSlot] = fresh;
    return true;
}

bool COstrelRaidAPI::smartRefreshDue() {
    RecordLocker locker(m_recordMutex);
    // From a tick of 0, nine calls count 1 to 9 and return false; the tenth wraps to 0 and returns
    // true. Each call advances the tick, so asking twice in one round shortens the interval.
    m_smartTick = (m_smartTick + 1) % 10;
    return m_smartTick == 0;
}

// Works on the info passed in, not on the model, so it needs no lock. With a null list it just
// counts.
int32_t COstrelRaidAPI::listDisks(const CONTROLLER_INFO& info, DISK_LIST* list) const {
    uint8_t ports[kPortCount] = {};
    const int32_t n = std::clamp(CountDisks(&info, ports), 0, static_cast<int32_t>(kPortCount));
    for (int32_t i = 0; list && i < n; ++i) {
        // The remainder keeps the index inside the array, while the next line stores the number as
        // CountDisks gave it.
        list->ports[i] = info.ports[ports[i] % kPortCount];
        list->portNumbers[i] = ports[i];
    }
    return n;
}

int32_t COstrelRaidAPI::listRaids(const CONTROLLER_INFO& info, RAID_LIST* list) const {
    uint8_t raidSlotList[kRaidSlotCount] = {};
    // The clamp keeps the loop inside `raidSlotList` and turns a negative count into 0.
    const int32_t n = std::clamp(CountRaids(&info, raidSlotList), 0, static_cast<int32_t>(kRaidSlotCount));
    for (int32_t i = 0; list && i < n; ++i) {
        list->raids[i] = info.raids[raidSlotList[i] % kRaidSlotCount];
        list->raidSlots[i] = raidSlotList[i];
    }
    return n;
}

bool COstrelRaidAPI::readAllRaidInfo(int32_t controller, RAID_PORT out[5]) {
    // Held over the whole loop, so no other library call made through this class comes between the
    // slots. The model is neither read nor updated.
    AccessLocker locker(m_accessMutex);
    for (int slot = 0; slot < kRaidSlotCount; ++slot)
        if (!m_library->GetRaidInfo(controller, slot, &out[slot]))
            return false;
    return true;
}

bool COstrelRaidAPI::readAllPortInfo(int32_t controller, DISK_PORT out[5]) {
    AccessLocker locker(m_accessMutex);
    // Stops at the first failure: if port 2 fails, entries 0 and 1 are filled and those behind
    // port 2 are untouched. After false the array is not usable as a whole.
    for (int port = 0; port < kPortCount; ++port)
        if (!m_library->GetPortInfo(controller, port, &out[port]))
            return false;
    return true;
}
