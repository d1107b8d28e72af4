// A RaidLibrary whose answers a test sets up and which notes every call, so
// that the model and the threads can be tested without a controller.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "raid_library.h"

// One round of events for a controller. With result -2 ControllerEvent returns the number of
// events it handed over, with -1 it fails before writing any output, and any other value is
// returned as it stands, whatever the number of events.
struct ScriptedEvents {
    int32_t kind = 0;                        // PollControllerEvents' kind
    int32_t result = -2;                     // ControllerEvent's result; -2: the number of events
    std::vector<corvan::CONTROLLER_EVENT> events;
};

// The mutex guards the call log and the hook, and IsTaskbarPresent holds it while it works. The
// other scripted answers are read without it, so set them up before a second thread uses the
// library.
class ScriptedLibrary : public RaidLibrary {
public:
    // What the controllers answer; entries beyond `count` are all zero.
    std::array<corvan::CONTROLLER_INFO, 4> infos{};
    // Also the bound for reading: a controller numbered `count` or higher fails every call that
    // asks readable(). Must not exceed 4, the size of the arrays.
    int32_t count = 0;
    std::array<corvan::CONTROLLER_STATUS, 4> statuses{};
    bool controllerReadable[4] = {true, true, true, true};
    bool raidReadable = true;
    bool smartReadable = true;

    std::deque<bool> hardwareChanges;        // one per DetectHardwareChange, then false
    std::map<int, std::deque<ScriptedEvents>> pendingEvents;  // per controller, one per poll
    std::deque<bool> taskbar;                // one per IsTaskbarPresent, then the last one
    int32_t raidCapacity = 4242;
    int32_t rebuildPercent = 50;             // of a readable controller
    bool configResult = true;
    std::vector<corvan::DISK_MBR_ENTRY> mbrs;
    bool signatureReadable = true;
    uint8_t signature[4] = {0x11, 0x22, 0x33, 0x44};
    bool guidReadable = false;  // the system disk is no GPT disk
    uint8_t guid[16] = {0x47, 0x50, 0x54, 0x21, 0x5A, 0x1B, 0x4C, 0x9D, 0x8E, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD};

    // Runs at every call, outside the library's own lock (for example to
    // block a call until the test lets it go).
    void setOnCall(std::function<void(const QString& call)> hook) {
        std::lock_guard locker(m_mutex);
        m_onCall = std::move(hook);
    }

    // What the calls brought in.
    std::vector<std::array<char, 72>> passwordBlocks;
    std::vector<corvan::RAID_SETUP> configuredList1;
    std::vector<corvan::RAID_SETUP> configuredList2;
    int32_t configuredMode = 0;

    QStringList calls() const {
        std::lock_guard locker(m_mutex);
        return m_calls;
    }
    void clearCalls() {
        std::lock_guard locker(m_mutex);
        m_calls.clear();
    }

    void SetCommandSignature(uint32_t word) override { note(QStringLiteral("SetCommandSignature(%1)").arg(word)); }

    int32_t EnumerateControllers(corvan::CONTROLLER_INFO out[4]) override {
        note(QStringLiteral("EnumerateControllers"));
        // All four entries are written, so that no data of an earlier enumeration stays in the
        // caller's array when `count` shrinks.
        for (int i = 0; i < 4; ++i)
            out[i] = i < count ? infos[i] : corvan::CONTROLLER_INFO{};
        return count;
    }
    bool DetectHardwareChange() override {
        note(QStringLiteral("DetectHardwareChange"));
        return popFront(hardwareChanges, false);
    }
    bool GetControllerInfo(int c, corvan::CONTROLLER_INFO* out) override {
        note(QStringLiteral("GetControllerInfo(%1)").arg(c));
        if (!readable(c))
            return false;
        *out = infos[c];
        return true;
    }
    bool GetPortInfo(int c, int port, corvan::DISK_PORT* out) override {
        note(QStringLiteral("GetPortInfo(%1,%2)").arg(c).arg(port));
        if (!readable(c))
            return false;
        *out = infos[c].ports[port];
        return true;
    }
    bool GetRaidInfo(int c, int slot, corvan::RAID_PORT* out) override {
        note(QStringLiteral("GetRaidInfo(%1,%2)").arg(c).arg(slot));
        // A snapshot is read for slots 0 to 4 only; raidReadable lets a test fail this call while
        // the controller itself still answers.
        if (!readable(c) || !raidReadable || slot < 0 || slot > 4)
            return false;
        *out = infos[c].raids[slot];
        return true;
    }
    bool GetControllerStatus(int c, corvan::CONTROLLER_STATUS* out) override {
        note(QStringLiteral("GetControllerStatus(%1)").arg(c));
        if (!readable(c))
            return false;
        *out = statuses[c];
        return true;
    }
    bool GetSmartData(int c, int port, corvan::SMART_DATA* out) override {
        note(QStringLiteral("GetSmartData(%1,%2)").arg(c).arg(port));
        if (!readable(c) || !smartReadable) {
            std::memset(out, 0xEE, sizeof *out);  // a failed read leaves junk behind
            return false;
        }
        std::memset(out, 0, sizeof *out);
        // The id tells which port was read and is never 0 for port 0: ports 0 and 1 give ids 1 and
        // 2.
        out->attributes[0].id = static_cast<uint8_t>(port + 1);
        return true;
    }
    int32_t GetRebuildPercent(int c, int slot) override {
        note(QStringLiteral("GetRebuildPercent(%1,%2)").arg(c).arg(slot));
        // The slot is noted but does not change the answer; -1 stands for a controller that cannot
        // be read.
        return readable(c) ? rebuildPercent : -1;
    }
    bool PollControllerEvents(int c, int32_t* kind) override {
        note(QStringLiteral("PollControllerEvents(%1)").arg(c));
        // Only looks at the front entry; ControllerEvent is what removes it. With two entries
        // queued, polling twice in a row reports the first one twice, and polling gives false once
        // ControllerEvent has taken both.
        auto found = pendingEvents.find(c);
        if (found == pendingEvents.end() || found->second.empty())
            return false;
        *kind = found->second.front().kind;
        return true;
    }
    int32_t ControllerEvent(int c, corvan::CONTROLLER_INFO* previous, corvan::CONTROLLER_EVENT events[10],
                            int32_t* eventCount) override {
        note(QStringLiteral("ControllerEvent(%1)").arg(c));
        // The entry is used up even when its result is -1, so a failing round is not met again.
        // With nothing queued the default entry gives 0 events.
        ScriptedEvents scripted = popFront(pendingEvents[c], ScriptedEvents{});
        if (scripted.result == -1)
            return -1;
        *previous = infos[c];
        // The caller's array holds ten events. Of twelve scripted ones the first ten are copied,
        // the count is 10, and the other two are lost with the entry.
        const int n = static_cast<int>(std::min<size_t>(scripted.events.size(), 10));
        std::copy(scripted.events.begin(), scripted.events.begin() + n, events);
        *eventCount = n;
        return scripted.result == -2 ? n : scripted.result;
    }
    bool WriteRaidConfig(int c, int32_t count1, const corvan::RAID_SETUP* list1, int32_t count2,
                         const corvan::RAID_SETUP* list2, int32_t mode) override {
        note(QStringLiteral("WriteRaidConfig(%1,%2,%3,%4,%5)")
                 .arg(c)
                 .arg(count1)
                 .arg(count2)
                 .arg(list2 ? QStringLiteral("list2") : QStringLiteral("null"))
                 .arg(mode));
        // Copies, so that a test can look at the lists after the caller's own have gone.
        configuredList1.assign(list1, list1 + count1);
        // A null list2 gives the empty range from null to null, whatever count2 says.
        configuredList2.assign(list2, list2 ? list2 + count2 : list2);
        configuredMode = mode;
        return configResult;
    }
    // Answers without a note: this call, the two system disk queries and the two firmware calls do
    // not appear in calls().
    int32_t GetRaidCapacity(const corvan::RAID_SETUP&) override { return raidCapacity; }
    bool SetSetupPassword(int c, int slot, const char* block) override {
        note(QStringLiteral("SetSetupPassword(%1,%2)").arg(c).arg(slot));
        std::array<char, 72> copy{};
        // Reads 72 bytes in any case, so the block must be at least that long; zero bytes inside
        // it are kept.
        std::memcpy(copy.data(), block, copy.size());
        passwordBlocks.push_back(copy);
        return true;
    }
    int32_t GetDiskMbrs(int c, corvan::DISK_MBR_ENTRY out[5]) override {
        note(QStringLiteral("GetDiskMbrs(%1)").arg(c));
        // The caller's array has five entries; the return value is the number copied, not the
        // number scripted.
        const size_t n = std::min<size_t>(mbrs.size(), 5);
        std::copy(mbrs.begin(), mbrs.begin() + static_cast<long>(n), out);
        return static_cast<int32_t>(n);
    }
    bool GetSystemDiskSignature(uint8_t out[4]) override {
        if (!signatureReadable)
            return false;
        std::memcpy(out, signature, 4);
        return true;
    }
    bool GetSystemDiskGuid(uint8_t out[16]) override {
        if (!guidReadable)
            return false;
        std::memcpy(out, guid, 16);
        return true;
    }
    bool IsTaskbarPresent() override {
        // Takes the lock itself because the queue is changed under it too. Calling note() from
        // here would lock the same non-recursive mutex twice. The hook does not run for this call.
        std::lock_guard locker(m_mutex);
        m_calls << QStringLiteral("IsTaskbarPresent");
        const bool present = !taskbar.empty() && taskbar.front();
        // The last answer stays in the queue: {false, true} gives false, true, true and so on. An
        // empty queue gives false.
        if (taskbar.size() > 1)
            taskbar.pop_front();
        return present;
    }
    int32_t UpdateFirmware(int, int, int32_t, const uint8_t*) override { return 0; }
    uint32_t GetUpdateProgress() override { return 0; }

private:
    void note(const QString& call) {
        std::function<void(const QString&)> hook;
        {
            std::lock_guard locker(m_mutex);
            m_calls << call;
            // The hook is copied under the lock and run after it is released. A hook may thus
            // block, or call calls() itself, without holding up other threads that use the log.
            hook = m_onCall;
        }
        if (hook)
            hook(call);
    }
    // The range check comes first, so that controllerReadable is not indexed with a number outside
    // it.
    bool readable(int c) const { return c >= 0 && c < count && controllerReadable[c]; }
    template <typename T>
    static T popFront(std::deque<T>& queue, T fallback) {
        if (queue.empty())
            return fallback;
        T front = queue.front();
        queue.pop_front();
        return front;
    }

    // Mutable so that the const calls() can lock it.
    mutable std::mutex m_mutex;
    QStringList m_calls;
    std::function<void(const QString&)> m_onCall;
};
