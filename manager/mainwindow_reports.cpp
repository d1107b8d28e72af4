// The main window's side of the monitor's reports: its copies of the
// controller records, the notification-area state, the event messages and
// the pages' reloads.
#include <QDateTime>

#include <vector>

#include "controller_event_text.h"
#include "mainwindow.h"
#include "messagewindow.h"

namespace {

// The event types that get treatment of their own here; others take the default branch of
// announceEvents.
enum EventType {
    kRebuildProgress = 13,
    kMemberPluggedToRebuild = 11,
    kDiskJoinedA = 17,
    kRaidCreated = 18,
    kRaidDeleted = 19,
    kControllerSetChanged = 20,
    kMemberPluggedToBackup = 21,
};
// Matches the last entry of the picture table in trayPicturePath, port_disable.png.
constexpr int kNoControllerState = 5;

// (controller, RAID slot) pairs in the order of their first mention.
class RaidList
{
public:
    void add(uint8_t controller, uint8_t raid)
    {
        // A slot number out of range stands for no RAID in the records' arrays, so it is dropped
        // before it can reach a message.
        if (raid >= corvan::kRaidSlotCount) {
            return;
        }
        const std::pair<uint8_t, uint8_t> pair{controller, raid};
        // Two disks of the same RAID can both report it: two events for controller 0, slot 1 leave
        // one pair, and so one message.
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) {
            pairs.push_back(pair);
        }
    }
    // The RAID slots of the memberships that `flags` names (bit 0 the
    // disk's first membership, bit 1 its second).
    void addMemberships(uint8_t controller, uint8_t flags, const DISK_PORT& disk)
    {
        // The bits are tested separately: flags 3 adds both slots, flags 2 only the second, flags
        // 0 none.
        if (flags & 1) {
            add(controller, disk.firstRaidSlot);
        }
        if (flags & 2) {
            add(controller, disk.secondRaidSlot);
        }
    }
    const std::vector<std::pair<uint8_t, uint8_t>>& all() const { return pairs; }

private:
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
};

// True only for a report holding that single event. Mixed with others, the event goes through
// announceEvents like the rest. The caller checks `records` for null.
bool isControllerSetReport(const CORVAN_EVENTINFO* records, int count)
{
    return count == 1 && records[0].eventCount == 1 && records[0].events[0].type == kControllerSetChanged;
}

}  // namespace

void OstrelRaidMgrDlg::slotUpdateControllerState(bool ok, CORVAN_EVENTINFO* records, int count)
{
    // The report is ours from here on; it goes when this slot returns.
    const std::unique_ptr<CORVAN_EVENTINFO[]> report = m_monitor.takeReport(records);
    // A null report is passed on with count 0, so the count given with the signal cannot lead to a
    // read through null.
    applyControllerState(ok, report.get(), report ? count : 0);
}

void OstrelRaidMgrDlg::applyControllerState(bool ok, const CORVAN_EVENTINFO* records, int count)
{
    if (!ok) {
        takeNoControllerReport();
        return;
    }
    // The old copy must be saved before copyRecords overwrites it: messages about deleted RAIDs
    // and the fallback in takeControllerSetReport depend on it.
    m_previous = m_current;
    m_previousCount = m_currentCount;
    m_currentCount = g_RaidAPI.copyRecords(m_current.data());
    if (records && isControllerSetReport(records, count)) {
        takeControllerSetReport();
        return;
    }
    announceEvents(records, records ? count : 0);
    const uint8_t controller = g_RaidAPI.currentController();
    // Without a valid current controller the icon keeps its last state; the pages are still told
    // to reload.
    if (controller < corvan::kMaxControllers) {
        setTrayIconState(g_RaidAPI.trayStateIndex(m_current[controller]));
    }
    Q_EMIT InfoChanged(true);
}

// While a configuration runs, controllers may vanish for a moment: the
// window keeps what it has.
void OstrelRaidMgrDlg::takeNoControllerReport()
{
    if (g_RaidAPI.isConfiguring() && m_currentCount > 0) {
        return;
    }
    g_RaidAPI.setHasControllers(false);
    setTrayIconState(kNoControllerState);
    m_current = {};
    m_previous = {};
    m_currentCount = 0;
    m_previousCount = 0;
    Q_EMIT InfoChanged(true);
}

void OstrelRaidMgrDlg::takeControllerSetReport()
{
    // During a configuration a drop, say from 2 controllers to 1, is taken as passing: the saved
    // copies come back and neither the icon nor the pages hear of it.
    if (g_RaidAPI.isConfiguring() && m_currentCount < m_previousCount) {
        m_current = m_previous;
        m_currentCount = m_previousCount;
        return;
    }
    g_RaidAPI.setHasControllers(true);
    // Normalised first, because both the icon's state and the signal to the pages use this key.
    g_RaidAPI.normaliseSelection(m_selection);
    setTrayIconState(trayStateOf(m_selection));
    Q_EMIT InfoChanged(false);
    Q_EMIT CurrentControllerUnplugged(m_selection);
}

// Turns events into messages. Created and deleted RAIDs are gathered over the whole report and
// announced after the loops, once per RAID; other messages appear as their event is met.
void OstrelRaidMgrDlg::announceEvents(const CORVAN_EVENTINFO* records, int count)
{
    RaidList created;
    RaidList deleted;
    for (int r = 0; r < count; ++r) {
        const CORVAN_EVENTINFO& record = records[r];
        // The count is limited to the size of the event array before it bounds the loop.
        const int events = std::clamp(static_cast<int>(record.eventCount), 0, corvan::kMaxEventsPerReport);
        for (int e = 0; e < events; ++e) {
            const CONTROLLER_EVENT& event = record.events[e];
            const uint8_t c = event.controller;
            const uint8_t flags = event.raidOrMembership;
            const uint8_t port = event.port;
            if (c >= corvan::kMaxControllers) {
                continue;
            }
            // Only these types use the port as an index into a record below, so only they are
            // skipped for a port out of range.
            const bool namesMembership = event.type == kDiskJoinedA || event.type == kRaidCreated ||
                                         event.type == kRaidDeleted;
            if (namesMembership && port >= corvan::kPortCount) {
                continue;
            }
            switch (event.type) {
            case kRebuildProgress:
                break;
            case kMemberPluggedToRebuild:
            case kMemberPluggedToBackup:
                showControllerEvent(event.type, c, flags, port);
                break;
            case kDiskJoinedA:
            case kRaidCreated:
                // A new membership is looked up in the current records; a deleted one, below, in
                // the previous records, where the disk still belongs to its RAID.
                created.addMemberships(c, flags, m_current[c].info.ports[port]);
                break;
            case kRaidDeleted:
                // With no membership named there is nothing to look up, and the previous record
                // stays as it is.
                if (flags != 0) {
                    m_previous[c].info = record.previous;
                }
                deleted.addMemberships(c, flags, m_previous[c].info.ports[port]);
                break;
            default:
                // The report brings the controller's earlier state, which must be in place before
                // the text is made from m_previous.
                m_previous[c].info = record.previous;
                showControllerEvent(event.type, c, flags, port);
                break;
            }
        }
    }
    for (const auto& [c, raid] : created.all()) {
        showControllerEvent(kRaidCreated, c, raid, 0);
    }
    for (const auto& [c, raid] : deleted.all()) {
        showControllerEvent(kRaidDeleted, c, raid, 0);
    }
}

void OstrelRaidMgrDlg::showControllerEvent(int type, uint8_t controller, uint8_t raid, uint8_t port)
{
    EventLogEntry entry;
    entry.time = QDateTime::currentDateTime();
    const auto text = describeControllerEvent(type, controller, raid, port, m_current.data(), m_previous.data());
    // An event without a text is neither logged nor shown.
    if (!text) {
        return;
    }
    entry.level = text->level;
    entry.message = text->message;
    entry.source = text->source;
    auto* popup = new MessageWindow(text->popup, text->level, this, false, false);
    g_RaidAPI.logEvent(entry);
    showPopup(popup);
}

void OstrelRaidMgrDlg::slotUpdateRebuildingProgress(unsigned char controller, unsigned char raid)
{
    if (controller >= corvan::kMaxControllers || raid >= corvan::kRaidSlotCount) {
        return;
    }
    {
        // copyRecords fills a whole set, so it goes into a local array and only the one RAID is
        // taken over. Other differences stay for the next state report to compare.
        CONTROLLER_RECORD model[corvan::kMaxControllers];
        g_RaidAPI.copyRecords(model);
        m_current[controller].info.raids[raid] = model[controller].info.raids[raid];
    }
    // The pointer leads into m_current, so what it shows changes with later reports.
    Q_EMIT RebuildDataChanged(controller, raid, &m_current[controller].info.raids[raid]);
}
