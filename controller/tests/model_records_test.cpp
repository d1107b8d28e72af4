/*
 * Runs COstrelRaidAPI against a scripted library whose controllers, events and failures the tests
 * set, and checks the records the model keeps. A typical test reads once, changes the library's
 * data, calls one operation and looks at a copy from copyRecords, so that a difference shows what
 * the operation moved into the model. Two parameterised suites add threads: one copies records
 * while a writer replaces them, the other stops a library call half-way and expects reads to go
 * on. The last tests compare the shared text and colour tables with expected values written out
 * here.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "ostrel_raid_api.h"
#include "record_builder.h"
#include "scripted_library.h"
#include "status_text_tables.h"

using namespace corvan;

namespace {

// Looks at raw bytes, padding included, so a record passes only if its whole memory was cleared.
bool allZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// Two controllers that differ only in id (10 and 11) and feature flags (0 and 1). On each, ports 0
// and 1 form a Mirror in slot 0, port 2 is a single disk, and port 3 is the sole member of the
// entry in slot 1. Tests change lib before or after the scan, depending on whether the model
// should already know the change.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int c = 0; c < 2; ++c) {
            lib.infos[c].controllerId = static_cast<uint16_t>(10 + c);
            build::disk(lib.infos[c], 0, 1000);
            build::disk(lib.infos[c], 1, 1000);
            build::raid(lib.infos[c], 0, kLevelMirror, kRaidNormal, {0, 1}, 900);
            build::disk(lib.infos[c], 2, 500);                // a single disk
            build::disk(lib.infos[c], 3, 500);
            build::singleMember(lib.infos[c], 1, 3);          // a one-member entry
            lib.statuses[c].featureFlags = static_cast<uint8_t>(c);
        }
        // The scan goes by this count, so a test can add or drop controllers without touching
        // infos.
        lib.count = 2;
    }

    // copyRecords fills all four records whatever the controller count, so the array must have
    // room for four, and the index must be 0 to 3.
    CONTROLLER_RECORD recordOf(int controller) {
        CONTROLLER_RECORD records[4];
        model.copyRecords(records);
        return records[controller];
    }

    // The model is built from lib, so lib must come first here; it is then also destroyed last.
    ScriptedLibrary lib;
    COstrelRaidAPI model{lib};
};

TEST_F(ModelTest, EnumerationFillsTheFoundRecordsAndClearsTheRest) {
    // The scan of four puts records 2 and 3 into use, so that the scan of two has something to
    // clear.
    lib.count = 4;
    EXPECT_EQ(model.enumerateControllers(), 4);
    lib.count = 2;
    EXPECT_EQ(model.enumerateControllers(), 2);

    CONTROLLER_RECORD records[4];
    EXPECT_EQ(model.copyRecords(records), 2);
    // The unary plus gives EXPECT_EQ a promoted copy instead of a reference to the field. The
    // expected 11 is 10 + 1 from SetUp.
    EXPECT_EQ(+records[1].info.controllerId, 11);
    EXPECT_EQ(records[1].status.featureFlags, 1);
    // SMART blocks for the Mirror's members only: not the single disk, not
    // the disk of the one-member entry.
    EXPECT_EQ(records[0].smart[0].attributes[0].id, 1);
    // The ids differ by port, 1 for port 0 and 2 for port 1, so blocks stored under the wrong port
    // would show.
    EXPECT_EQ(records[0].smart[1].attributes[0].id, 2);
    EXPECT_TRUE(allZero(&records[0].smart[2], sizeof(SMART_DATA)));
    EXPECT_TRUE(allZero(&records[0].smart[3], sizeof(SMART_DATA)));
    EXPECT_TRUE(allZero(&records[2], sizeof records[2]));
    EXPECT_TRUE(allZero(&records[3], sizeof records[3]));

    // No controllers is a valid result, not an error that keeps the old records: everything is
    // cleared.
    lib.count = 0;
    EXPECT_EQ(model.enumerateControllers(), 0);
    EXPECT_EQ(model.copyRecords(records), 0);
    EXPECT_TRUE(allZero(records, sizeof records));
}

TEST_F(ModelTest, FailedSmartReadLeavesAZeroBlock) {
    lib.smartReadable = false;
    model.enumerateControllers();
    // Left uninitialised on purpose: the zeros checked below can only come from readSmartData,
    // which clears the blocks even when it returns false.
    SMART_DATA blocks[5];
    EXPECT_FALSE(model.readSmartData(0, blocks));
    EXPECT_TRUE(allZero(blocks, sizeof blocks));
}

TEST_F(ModelTest, RefreshKeepsTheRecordOfAControllerThatNoLongerAnswers) {
    model.enumerateControllers();
    const CONTROLLER_RECORD before = recordOf(1);
    // Changed before the failing refresh, so a refresh that stored anything before noticing the
    // failure would alter the record.
    lib.infos[1].raids[0].state = kRaidDegrade;
    lib.controllerReadable[1] = false;
    EXPECT_FALSE(model.refreshController(1));
    const CONTROLLER_RECORD after = recordOf(1);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // An index beyond the four records is refused with false.
    EXPECT_FALSE(model.refreshController(7));

    lib.controllerReadable[1] = true;
    EXPECT_TRUE(model.refreshController(1));
    EXPECT_EQ(recordOf(1).info.raids[0].state, kRaidDegrade);
}

TEST_F(ModelTest, RereadRaidChangesTheRecordOnlyOnSuccess) {
    model.enumerateControllers();
    // The library holds the new state before the failing call. If the model stored the entry
    // without looking at the result, the record would read kRaidRebuilding instead of kRaidNormal.
    lib.infos[0].raids[0].state = kRaidRebuilding;
    lib.raidReadable = false;
    EXPECT_FALSE(model.rereadRaid(0, 0));
    EXPECT_EQ(recordOf(0).info.raids[0].state, kRaidNormal);
    EXPECT_FALSE(model.rereadRaid(0, 127));

    lib.raidReadable = true;
    EXPECT_TRUE(model.rereadRaid(0, 0));
    EXPECT_EQ(recordOf(0).info.raids[0].state, kRaidRebuilding);
}

// Asking is what advances the count: calls 10, 20 and 30 return true. A second caller in the same
// cycle would therefore make the refresh come twice as often.
TEST_F(ModelTest, SmartRefreshIsDueEveryTenthCall) {
    for (int call = 1; call <= 30; ++call)
        EXPECT_EQ(model.smartRefreshDue(), call % 10 == 0) << "call " << call;
}

TEST_F(ModelTest, ListsHoldDisksAndRealRaidSetsOnly) {
    // Marked as a RAID set but with port 2 as its only member. The count of one below shows that
    // the mark alone does not make an entry a set; the number of members decides too.
    build::singleMember(lib.infos[0], 2, 2).existence = kSlotRaidSet;  // one member: still no set
    model.enumerateControllers();
    const CONTROLLER_RECORD record = recordOf(0);
    RAID_LIST raids;
    EXPECT_EQ(model.listRaids(record.info, &raids), 1);
    EXPECT_EQ(raids.raidSlots[0], 0);
    // With a null list the call only counts.
    EXPECT_EQ(model.listDisks(record.info, nullptr), 4);
    DISK_LIST disks;
    EXPECT_EQ(model.listDisks(record.info, &disks), 4);
    EXPECT_EQ(disks.portNumbers[3], 3);
    EXPECT_EQ(+disks.ports[2].capacity, 500u);
}

TEST_F(ModelTest, ReadControllerEventsReportsAnUnreadableControllerAsFailure) {
    CONTROLLER_INFO previous{};
    CONTROLLER_EVENT events[10] = {};
    int32_t count = 0;
    // Successive calls use up the two answers in order. The one with -1 makes the call fail and
    // leaves the count at 0; the one with -2 and an event succeeds, so a negative value there is
    // not in itself a failure.
    lib.pendingEvents[0] = {ScriptedEvents{0, -1, {}}, ScriptedEvents{0, -2, {CONTROLLER_EVENT{14, 0, 0, 2}}}};
    EXPECT_FALSE(model.readControllerEvents(0, &previous, events, &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(model.readControllerEvents(0, &previous, events, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(+events[0].type, 14);
}

TEST_F(ModelTest, PasswordsTravelInAZeroPaddedBlockAndAreClearedAfterUse) {
    // Eight characters fill the password field with no terminator, so the block is compared by
    // memcmp. The 64 bytes after them must be zero, so that no leftover memory travels along.
    EXPECT_TRUE(model.setRaidPassword(1, 2, "12345678"));
    ASSERT_EQ(lib.passwordBlocks.size(), 1u);
    const auto& block = lib.passwordBlocks[0];
    EXPECT_EQ(std::memcmp(block.data(), "12345678", 8), 0);
    EXPECT_TRUE(allZero(block.data() + 8, 64));

    model.setPendingPassword(PendingPassword::PasswordChange, "old00000", "new00000", "new00000");
    // Taking returns a copy and clears the model's own, so a password serves one request and is
    // gone afterwards.
    const PendingPassword taken = model.takePendingPassword();
    EXPECT_EQ(taken.mode, PendingPassword::PasswordChange);
    EXPECT_EQ(std::memcmp(taken.b, "new00000", 8), 0);
    // Starts at a value other than the expected 0, and the buffers below start unset, so the check
    // passes only if pendingPassword writes all four.
    int32_t mode = -1;
    char a[8], b[8], c[8];
    model.pendingPassword(&mode, a, b, c);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(allZero(a, 8) && allZero(b, 8) && allZero(c, 8));
}

TEST_F(ModelTest, FlagsAndSupportedLevels) {
    model.setConfiguring(1);
    model.setMonitorBusy(1);
    model.setSpareFlag(1);
    EXPECT_EQ(model.isConfiguring(), 1);
    EXPECT_EQ(model.isMonitorBusy(), 1);
    EXPECT_EQ(model.spareFlag(), 1);

    model.enumerateControllers();
    // The answer follows the feature flags from SetUp: controller 0 with flags 0 gets no levels,
    // controller 1 with flags 1 gets seven, the last being level 6. Controller 9 has no record and
    // gets none.
    uint8_t levels[7] = {};
    EXPECT_EQ(model.supportedRaidLevels(0, levels), 0);  // feature flags 0
    EXPECT_EQ(model.supportedRaidLevels(1, levels), 7);
    EXPECT_EQ(levels[6], 6);
    EXPECT_EQ(model.supportedRaidLevels(9, levels), 0);
}

// One way of writing a record. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct RecordWriteCase {
    const char* name;
    std::function<void(COstrelRaidAPI&)> operation;
};

class CopiesDuringAWrite : public ModelTest, public ::testing::WithParamInterface<RecordWriteCase> {};

// A reader copying the records while another thread writes them sees
// either the old or the new record, never a mixture.
TEST_P(CopiesDuringAWrite, NeverSeeAHalfWrittenRecord) {
    model.enumerateControllers();
    std::atomic<bool> done = false;
    // This thread both changes lib.infos and makes the library calls that read it, so the path
    // needs no lock of its own. The reader below touches only the model.
    std::thread writer([&] {
        // A mixture can show only when a copy overlaps a write, so the write is repeated many
        // times to make overlaps likely.
        for (int i = 0; i < 2000; ++i) {
            // Both snapshots are whole; only their contents differ.
            std::memset(lib.infos[0].devicePath, i % 2 ? 'a' : 'b', sizeof lib.infos[0].devicePath);
            GetParam().operation(model);
        }
        // Set after the last write; it is what ends the reader's loop.
        done = true;
    });
    while (!done) {
        const CONTROLLER_RECORD copy = recordOf(0);
        // The reader cannot know which letter is current, so it takes the first and expects the
        // other 127 characters to match it.
        const char first = copy.info.devicePath[0];
        // EXPECT and not ASSERT: an early return would skip the join, and destroying a std::thread
        // that is still joinable terminates the program.
        EXPECT_TRUE(std::all_of(copy.info.devicePath, copy.info.devicePath + 128,
                                [first](char ch) { return ch == first; }));
    }
    writer.join();
}

// The last argument names each test after its case, so a failure reads
// NeverSeeAHalfWrittenRecord/Refresh instead of ending in a bare index.
INSTANTIATE_TEST_SUITE_P(
    Writes, CopiesDuringAWrite,
    ::testing::Values(RecordWriteCase{"Refresh", [](COstrelRaidAPI& m) { m.refreshController(0); }},
                      RecordWriteCase{"Enumeration", [](COstrelRaidAPI& m) { m.enumerateControllers(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A library call that stops in the hook until the test lets it go.
class HeldCall {
public:
    // The hook runs on the thread that makes the library call and blocks it there; calls whose
    // text does not begin with the prefix pass through. It captures this and is not removed at the
    // end, so the object must outlive the last library call that can reach it.
    HeldCall(ScriptedLibrary& lib, const QString& prefix) {
        lib.setOnCall([this, prefix](const QString& call) {
            if (!call.startsWith(prefix))
                return;
            std::unique_lock lock(m_mutex);
            m_held = true;
            // One condition variable serves both directions: this wakes waitUntilHeld, while
            // release wakes the hook. Each side waits on its own flag, so a wake-up meant for the
            // other does no harm.
            m_changed.notify_all();
            // Waiting gives up the mutex, without which release could not set the flag. Once
            // m_released is true it stays so, and later matching calls pass without stopping.
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    bool waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        // Returns whether the call arrived; after ten seconds without it the result is false, so
        // the test does not hang. A call that arrived earlier counts too, since m_held stays set.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_held; });
    }
    void release() {
        // The flag changes under the mutex so that the hook cannot test it, find it false, and
        // then miss the notification before it sleeps.
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// An operation and the point inside it at which to stop. The heldCall text must be the beginning
// of a call that the operation really makes, or waitUntilHeld returns false.
struct HeldOperationCase {
    const char* name;
    const char* heldCall;  // the library call that does not return
    std::function<void(COstrelRaidAPI&)> operation;
};

class ReadsDuringALibraryCall : public ModelTest, public ::testing::WithParamInterface<HeldOperationCase> {};

// The window's reads go on while the monitor's scan or re-read waits for a
// drive, and they see the whole old picture until the new one is swapped in.
TEST_P(ReadsDuringALibraryCall, NeitherWaitNorSeeAPartialPicture) {
    model.enumerateControllers();
    SelectionKey firstRaid(6, '\0');
    model.normaliseSelection(firstRaid);
    // The old picture, copied before the library's data changes; the reads during the held call
    // must match it byte for byte.
    const CONTROLLER_RECORD before = recordOf(0);
    // From here on the library differs from the model. An id of 77 or a name beginning with 'Z' in
    // a copy made during the hold would mean that new data was stored too early.
    lib.infos[0].controllerId = 77;
    lib.infos[0].raids[0].name[0] = 'Z';
    HeldCall held(lib, QString::fromLatin1(GetParam().heldCall));
    std::thread monitor([&] { GetParam().operation(model); });
    // Only now is the operation known to be inside the library, which is the stretch in which the
    // reads must neither block nor change.
    ASSERT_TRUE(held.waitUntilHeld());

    // The reads get a thread of their own so that the test thread stays free: if one of them
    // blocks, this thread can still time out and release the held call.
    auto reads = std::async(std::launch::async, [&] {
        CONTROLLER_RECORD records[4];
        SelectionKey key = firstRaid;
        uint8_t levels[7];
        model.normaliseSelection(key);
        model.isCurrentRaidRebuilding();
        model.supportedRaidLevels(0, levels);
        model.takePendingEvents();
        model.appDir();
        EXPECT_EQ(model.rebuildPercent(0, 0), -1);  // the Mirror does not rebuild
        EXPECT_EQ(model.currentController(), 0);
        EXPECT_EQ(model.currentRaid(), 0);
        EXPECT_EQ(model.controllerCount(), 2);
        EXPECT_EQ(model.copyRecords(records), 2);
        EXPECT_EQ(std::memcmp(&records[0], &before, sizeof before), 0);
    });
    // The outcome is kept and judged later, because the held call must be released and the monitor
    // joined first. A read that had waited for the library can then finish as well, and the test
    // ends with a failure instead of a hang.
    const bool readsEnded = reads.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    held.release();
    monitor.join();
    EXPECT_TRUE(readsEnded) << "a read waited for the library call";
    // Waits for the reads to end before the locals they refer to go away, and passes on an
    // exception thrown in them.
    reads.get();
    // The held operation has completed by now, so the new picture must be in place: the old one
    // was kept during the call, not for good.
    EXPECT_EQ(recordOf(0).info.raids[0].name[0], 'Z');
}

// Enumeration stops at controller 1, so a scan that stored controller 0's record as soon as it had
// been read would be caught. Refresh stops in its SMART read, and RaidReread in the one call that
// fetches the entry.
INSTANTIATE_TEST_SUITE_P(
    Operations, ReadsDuringALibraryCall,
    ::testing::Values(
        HeldOperationCase{"Enumeration", "GetSmartData(1", [](COstrelRaidAPI& m) { m.enumerateControllers(); }},
        HeldOperationCase{"Refresh", "GetSmartData(0", [](COstrelRaidAPI& m) { m.refreshController(0); }},
        HeldOperationCase{"RaidReread", "GetRaidInfo(0,0", [](COstrelRaidAPI& m) { m.rereadRaid(0, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The SMART re-read swaps in the new blocks whole.
TEST_F(ModelTest, SmartRefreshReplacesTheBlocksOfTheRecord) {
    model.enumerateControllers();
    lib.smartReadable = false;
    // Differs from refreshController, which keeps the old record when the controller does not
    // answer: a failed SMART read replaces the blocks with zeros, so old values are not shown as
    // current.
    EXPECT_FALSE(model.refreshSmartData(0));
    EXPECT_TRUE(allZero(recordOf(0).smart, sizeof(recordOf(0).smart)));
    lib.smartReadable = true;
    EXPECT_TRUE(model.refreshSmartData(0));
    EXPECT_FALSE(allZero(recordOf(0).smart, sizeof(recordOf(0).smart)));
}

TEST(StatusTextTables, CodesReadTheSameEverywhere) {
    using namespace StatusTextTables;
    EXPECT_EQ(raidLevelName(6), QStringLiteral("RAID 10"));
    EXPECT_EQ(raidLevelName(7), QStringLiteral("Normal"));
    EXPECT_EQ(raidStatusName(5), QStringLiteral("Backup"));
    EXPECT_EQ(eventLevelName(2), QStringLiteral("Error"));
    // One below the range, the first index past the longest table (eight level names, 0 to 7), and
    // two large byte values. Out of range gives an empty text or an invalid colour, so callers
    // need no check of their own.
    for (int outOfRange : {-1, 8, 127, 255}) {
        EXPECT_TRUE(raidLevelName(outOfRange).isEmpty());
        EXPECT_TRUE(raidStatusName(outOfRange).isEmpty());
        EXPECT_TRUE(eventLevelName(outOfRange).isEmpty());
        EXPECT_FALSE(raidColor(outOfRange).isValid());
    }
    EXPECT_EQ(raidColor(2), QColor(QStringLiteral("mediumslateblue")));
    for (int i : {3, 4, 5})
        EXPECT_EQ(ConfirmTexts[i], ConfirmTexts[1]);
    EXPECT_TRUE(ConfigHelpTexts[0].contains(QStringLiteral("setup.\n\nThe following")));
    // 94 is 10 digits, 52 letters and 32 signs: printable ASCII without the blank. The set below
    // has the same size as the string, so no character occurs twice.
    EXPECT_EQ(PasswordCharset.size(), 94);
    EXPECT_FALSE(PasswordCharset.contains(QLatin1Char(' ')));
    EXPECT_EQ(QSet<QChar>(PasswordCharset.begin(), PasswordCharset.end()).size(), 94);
}

// Every entry of the shared tables, word for word, so that a changed letter
// ("Degraded" for "Degrade") or another colour name shows.
TEST(StatusTextTables, EveryEntryAsTheManagerShowsIt) {
    using namespace StatusTextTables;
    // Four confirmations, 1, 3, 4 and 5, share this text; number 2 speaks of a single disk and has
    // its own.
    const char* const eraseBoth =
        "This setup will erase all original data in the both hard disks. Ensure to back up all data in the hard "
        "disks before using this setup.\nDo you want to continue it?";
    // Pairs a reference to the live table entry with its text written out again, so a deliberate
    // change of wording must be made in both places. The index is part of each row, so two entries
    // that swapped places fail as well.
    const struct {
        const QString& actual;
        const char* expected;
    } texts[] = {
        {RaidLevelNames[0], "Stripe"},
        {RaidLevelNames[1], "Mirror"},
        {RaidLevelNames[2], "JBOD"},
        {RaidLevelNames[3], "RAID 3"},
        {RaidLevelNames[4], "CLONE"},
        {RaidLevelNames[5], "RAID 5"},
        {RaidLevelNames[6], "RAID 10"},
        {RaidLevelNames[7], "Normal"},
        {RaidStatusNames[0], "Broken"},
        {RaidStatusNames[1], "Degrade"},
        {RaidStatusNames[2], "Rebuilding"},
        {RaidStatusNames[3], "Normal"},
        {RaidStatusNames[4], "Expansion"},
        {RaidStatusNames[5], "Backup"},
        {EventLevelNames[0], "Info"},
        {EventLevelNames[1], "Warning"},
        {EventLevelNames[2], "Error"},
        {ConfigHelpTexts[0],
         "In this page, you could either configure Ferrant by pressing one of the buttons shown in the left "
         "sub-window or simply press the <Change Password> button to change the password for the current setup."
         "\n\nThe following table and disk chart show the current Ferrant setup and disk status."},
        {ConfigHelpTexts[1],
         "Stripe mode allows two hard disks to access data simultaneously. The dual channel design can largely "
         "enhance hard disk transfer rate."},
        {ConfigHelpTexts[2],
         "Mirror mode allows one hard disk to back up the other hard disk automatically. The special design can "
         "save your vital data even if one hard disk damaged."},
        {ConfigHelpTexts[3],
         "JBOD mode allows you to combine the disk space of two hard disks to a big hard disk. The special design "
         "can make two hard disks shown as a big hard disk and the big space could be used on the fly."},
        {ConfigHelpTexts[4],
         "Normal mode allows you to use the SATA_E1 (port 0) and SATA_E2 (port 1) SATA connectors as normal SATA "
         "connectors."},
        {ConfigHelpTexts[5],
         "Secure mode allows one hard disk to back up the other hard disk automatically. The special design can "
         "save your vital data even if one hard disk damaged."},
        {ConfirmTexts[0], "It will change the password for the specified setup.\nDo you want to continue it?"},
        {ConfirmTexts[1], eraseBoth},
        {ConfirmTexts[2],
         "This setup will erase all original data in the hard disk connected to the SATA_E2 (port 1) connector. "
         "Ensure to back up all data in the hard disk before using this setup.\nDo you want to continue it?"},
        {ConfirmTexts[3], eraseBoth},
        {ConfirmTexts[4], eraseBoth},
        {ConfirmTexts[5], eraseBoth},
        {ErrorEventTexts[0], "RAID in broken mode"},
        {ErrorEventTexts[1], "Rebuilding process fails"},
        {ErrorEventTexts[2], "Data Read/write fails"},
        {WarningEventTexts[0], "RAID in degrade mode"},
        {WarningEventTexts[1], "Temperature is too high"},
        {WarningEventTexts[2], "Controller unplugged"},
        {WarningEventTexts[3], "Disk unplugged"},
        {WarningEventTexts[4], "A RAID is deleted"},
        {InfoEventTexts[0], "Disk Inserted"},
        {InfoEventTexts[1], "Controller Inserted"},
        {InfoEventTexts[2], "Rebuilding process finishes"},
        {InfoEventTexts[3], "A new RAID is created"},
        {SmartAttributeNames[0], "Raw Read Error Rate"},
        {SmartAttributeNames[1], "Spin up Time"},
        {SmartAttributeNames[2], "Start/Stop Count"},
        {SmartAttributeNames[3], "Reallocated sectors Count"},
        {SmartAttributeNames[4], "Seek Error Rate"},
        {SmartAttributeNames[5], "Power-On Hours"},
        {SmartAttributeNames[6], "Spin Retry Count"},
        {SmartAttributeNames[7], "Device Power Cycle Count"},
        {SmartAttributeNames[8], "Airflow Temperature"},
        {SmartAttributeNames[9], "Temperature"},
        {SmartAttributeNames[10], "Hardware ECC recovered"},
        {SmartAttributeNames[11], "Current Pending Sector Count"},
        {SmartAttributeNames[12], "Uncorrectable Sector Count"},
        {SmartAttributeNames[13], "UltraDMA CRC Error Count"},
        {SmartAttributeNames[14], "Write Error Rate (Multi Zone Error Rate)"},
        {SmartAttributeNames[15], "Data Address Mark Errors"},
        {PasswordCharset,
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz`-=[]\\;',./~!@#$%^&*()_+{}|:\"<>?"},
    };
    // EXPECT lets the loop go on, so one run lists all the entries that differ.
    for (const auto& t : texts)
        EXPECT_EQ(t.actual, QString::fromUtf8(t.expected));

    const char* const colours[] = {"orange", "lightpink", "mediumslateblue", "lightskyblue", "orchid"};
    // The loop is bounded by the table and not by the names above, so a sixth colour in RaidColors
    // needs a sixth name here.
    for (size_t slot = 0; slot < RaidColors.size(); ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(RaidColors[slot], QColor(QString::fromLatin1(colours[slot])));
    }
}

}  // namespace
