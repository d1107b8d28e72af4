/*
 * Checks the queries that the rest of the program asks of COstrelRaidAPI: which selection a key
 * stands for, the tray state, texts for names and capacities, free disk space, and whether a
 * backup is possible or the system disk is involved. Selection works on the model's own records,
 * so a change to the scripted library counts only after enumerateControllers(). Most other queries
 * get a snapshot as an argument or are static and need no enumeration. The system disk query takes
 * its answers from the library when it is called.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

#include "ostrel_raid_api.h"
#include "record_builder.h"
#include "scripted_library.h"

using namespace corvan;

namespace {

// Takes ints so that bytes such as 0x80, which do not fit a signed char, can be written in a list
// without a narrowing error.
SelectionKey key(std::initializer_list<int> bytes) {
    SelectionKey k;
    for (int b : bytes)
        k.append(static_cast<char>(b));
    return k;
}

// Two controllers; controller 0 has a single disk on port 1, a Mirror over
// ports 2 and 3 in slot 1 (slot 0 empty), a one-member entry in slot 2
// for the disk on port 4 and one in slot 3 for the disk on port 0, whose
// member reports present byte 2.
class SelectionTest : public ::testing::Test {
protected:
    // Disks come first: build::raid turns the ports it is given into members, and a later
    // build::disk would make them single disks again. The enumeration comes last because it takes
    // the library's state into the model.
    void SetUp() override {
        CONTROLLER_INFO& info = lib.infos[0];
        build::disk(info, 0, 1000);
        build::disk(info, 1, 1000);
        build::disk(info, 2, 1000);
        build::disk(info, 3, 1000);
        build::disk(info, 4, 1000);
        build::raid(info, 1, kLevelMirror, kRaidNormal, {2, 3}, 900);
        build::singleMember(info, 2, 4);
        build::singleMember(info, 3, 0).members[0].present = 2;
        // Controller 1 exists but is all zero, so a key can name it and still find no disk or set
        // there.
        lib.count = 2;
        model.enumerateControllers();
    }

    ScriptedLibrary lib;
    COstrelRaidAPI model{lib};
};

// The key bytes are, in order: kind, controller, RAID slot, member index, membership slot and
// port, with 127 for a part that does not apply. In these cases kind 1 is a controller, 2 a RAID
// set, 3 a member, 4 the disk of a one-member entry and 5 a single disk. A key that no longer fits
// the records falls back to its controller, {1, c, 127, 127, 127, 127}, and to controller 0 if
// that number is out of range.
struct NormaliseCase {
    const char* what;
    SelectionKey in;
    SelectionKey expected;
    uint8_t controller;
    uint8_t raid;
};

TEST_F(SelectionTest, NormaliseSelection) {
    const NormaliseCase cases[] = {
        {"empty key picks the first RAID set", key({}), key({2, 0, 1, 127, 127, 127}), 0, 1},
        {"nothing selected", key({0, 0, 0, 0, 0, 0}), key({2, 0, 1, 127, 127, 127}), 0, 1},
        {"controller beyond the count", key({2, 3, 0, 127, 127, 127}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"controller byte 0x80", key({1, 0x80, 127, 127, 127, 127}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"kind byte 0x80", key({0x80, 1, 1, 127, 127, 127}), key({1, 1, 127, 127, 127, 127}), 1, 127},
        {"controller", key({1, 1, 4, 4, 4, 4}), key({1, 1, 127, 127, 127, 127}), 1, 127},
        {"single disk stays", key({5, 0, 127, 127, 127, 1}), key({5, 0, 127, 127, 127, 1}), 0, 127},
        {"single disk that became a member", key({5, 0, 127, 127, 127, 2}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"single disk port 0x80", key({5, 0, 127, 127, 127, 0x80}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"RAID set", key({2, 0, 1, 0, 0, 0}), key({2, 0, 1, 127, 127, 127}), 0, 1},
        {"RAID slot now empty", key({2, 0, 0, 127, 127, 127}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"member key drops the port", key({3, 0, 1, 0, 0, 2}), key({3, 0, 1, 0, 0, 127}), 0, 1},
        {"member with the wrong membership slot", key({3, 0, 1, 1, 1, 3}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"member index out of range", key({3, 0, 1, 7, 0, 3}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"disk of a one-member entry", key({4, 0, 2, 0, 0, 4}), key({4, 0, 2, 0, 0, 4}), 0, 2},
        {"one-member entry with present byte 2", key({4, 0, 3, 0, 0, 0}), key({4, 0, 3, 0, 0, 0}), 0, 3},
        {"one-member entry asked as a RAID set", key({2, 0, 2, 127, 127, 127}), key({1, 0, 127, 127, 127, 127}), 0,
         127},
        {"short key reads missing bytes as 0", key({2, 0}), key({1, 0, 127, 127, 127, 127}), 0, 127},
        {"short member key", key({3, 0, 1}), key({3, 0, 1, 0, 0, 127}), 0, 1},
    };
    for (const NormaliseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because normaliseSelection rewrites the key in place; the model's current
        // controller and RAID set follow from the same call.
        SelectionKey k = c.in;
        model.normaliseSelection(k);
        EXPECT_EQ(k.toHex(' '), c.expected.toHex(' '));
        EXPECT_EQ(model.currentController(), c.controller);
        EXPECT_EQ(model.currentRaid(), c.raid);
    }
}

// An empty key skips a one-member entry in front of the first set, also
// one whose existence byte says set.
TEST_F(SelectionTest, EmptyKeySkipsAOneMemberEntryBeforeTheFirstSet) {
    // The entry claims to be a set but still has a single member, on port 1, so the search must go
    // on to the Mirror in slot 1.
    build::singleMember(lib.infos[0], 0, 1).existence = kSlotRaidSet;
    model.enumerateControllers();
    SelectionKey k;
    model.normaliseSelection(k);
    EXPECT_EQ(k.toHex(' '), key({2, 0, 1, 127, 127, 127}).toHex(' '));
    EXPECT_EQ(model.currentRaid(), 1);
}

TEST_F(SelectionTest, AMemberKeyAsksForPresentByteOne) {
    // The same byte 2 is accepted for the one-member entry in slot 3; for a member of a real set
    // it sends the key back to the controller.
    lib.infos[0].raids[1].members[0].present = 2;
    model.enumerateControllers();
    SelectionKey member = key({3, 0, 1, 0, 0, 2});
    model.normaliseSelection(member);
    EXPECT_EQ(member, key({1, 0, 127, 127, 127, 127}));
}

TEST_F(SelectionTest, EmptyKeyFallsBackToTheControllerWithoutRaidSetOrController) {
    lib.infos[0] = {};
    model.enumerateControllers();
    SelectionKey k;
    model.normaliseSelection(k);
    EXPECT_EQ(k, key({1, 0, 127, 127, 127, 127}));

    // Even with no controller at all the key ends as controller 0, so callers always get a
    // complete key of six bytes.
    lib.count = 0;
    model.enumerateControllers();
    k = key({2, 0, 1, 127, 127, 127});
    model.normaliseSelection(k);
    EXPECT_EQ(k, key({1, 0, 127, 127, 127, 127}));
}

TEST_F(SelectionTest, CurrentRaidRebuilding) {
    // isCurrentRaidRebuilding() has no argument and goes by the last normalised selection. With
    // 127 selected it must answer false without using that number as a slot.
    SelectionKey none = key({1, 0});
    model.normaliseSelection(none);
    EXPECT_FALSE(model.isCurrentRaidRebuilding());  // no RAID set selected (127)

    lib.infos[0].raids[1].state = kRaidRebuilding;
    lib.infos[0].raids[1].rebuildSlot = 1;
    model.enumerateControllers();
    SelectionKey mirror = key({2, 0, 1});
    model.normaliseSelection(mirror);
    EXPECT_TRUE(model.isCurrentRaidRebuilding());
}

// The sets are looked at in slot order and the first one that decides gives the index: 0 for
// Normal, 1 for Broken, 4 for Rebuilding or Backup. A degraded Mirror gives 2 when the member on
// port 0 is missing and 3 when the one on port 1 is. If nothing decides, the result is 5, though a
// lone single disk gives 0.
TEST(TrayStateIndex, FollowsTheFirstDecidingRaidSet) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*fill)(CONTROLLER_INFO&);
        int32_t expected;
    };
    const Case cases[] = {
        {"no disk", [](CONTROLLER_INFO&) {}, 5},
        {"one single disk", [](CONTROLLER_INFO& i) { build::disk(i, 0, 100); }, 0},
        {"Normal before Broken",
         [](CONTROLLER_INFO& i) {
             build::raid(i, 0, kLevelStripe, kRaidNormal, {0, 1}, 50);
             build::raid(i, 1, kLevelStripe, kRaidBroken, {2, 3}, 50);
         },
         0},
        {"Broken", [](CONTROLLER_INFO& i) { build::raid(i, 0, kLevelStripe, kRaidBroken, {0, 1}, 50); }, 1},
        {"Rebuilding", [](CONTROLLER_INFO& i) { build::raid(i, 0, kLevelMirror, kRaidRebuilding, {0, 1}, 50); }, 4},
        {"Backup", [](CONTROLLER_INFO& i) { build::raid(i, 0, kLevelMirror, kRaidBackup, {0, 1}, 50); }, 4},
        {"degraded Mirror, port 0 present",
         [](CONTROLLER_INFO& i) {
             // The member is cleared after build::raid has marked both as present, through the
             // reference it returns.
             build::raid(i, 0, kLevelMirror, kRaidDegrade, {0, 1}, 50).members[1].present = 0;
         },
         3},
        {"degraded Mirror, port 1 present",
         [](CONTROLLER_INFO& i) {
             build::raid(i, 0, kLevelMirror, kRaidDegrade, {0, 1}, 50).members[0].present = 0;
         },
         2},
        {"degraded Mirror on other ports decides nothing",
         [](CONTROLLER_INFO& i) { build::raid(i, 0, kLevelMirror, kRaidDegrade, {2, 3}, 50); }, 5},
        {"state byte out of range decides nothing",
         [](CONTROLLER_INFO& i) { build::raid(i, 0, kLevelStripe, 0xC8, {0, 1}, 50); }, 5},
    };
    ScriptedLibrary lib;
    COstrelRaidAPI model(lib);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so that no set of the case before can decide.
        CONTROLLER_RECORD record{};
        c.fill(record.info);
        EXPECT_EQ(model.trayStateIndex(record), c.expected);
    }
}

TEST(SwappedString, SwapsPairsTrimsAndEndsAtTheFirstNul) {
    struct Case {
        const char* what;
        const char* field;
        uint8_t length;
        const char* expected;
    };
    // The swap comes before the search for the NUL. The raw pairs "eH", NUL "l", "lo" become "He",
    // "l" NUL, "ol", so the text is "Hel". In the last case "e" NUL turns into NUL "e", and the
    // text ends before its first character.
    const Case cases[] = {
        {"pairs swapped", "eHll", 4, "Hell"},
        {"trailing blanks trimmed", "eHll    ", 8, "Hell"},
        {"odd length drops the last byte", "eHllo", 5, "Hell"},
        {"embedded NUL ends the text", "eH\0llo ", 8, "Hel"},
        {"NUL in the first byte of a pair", "e\0llo!", 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char field[40] = {};
        // Copied by length, since a string copy would stop at the embedded NUL.
        std::memcpy(field, c.field, c.length);
        QString out;
        COstrelRaidAPI::swappedString(field, out, c.length);
        EXPECT_EQ(out, QString::fromLatin1(c.expected));
    }
    // A length above the field size is held to 40 bytes.
    char field[40];
    std::memset(field, 'a', sizeof field);
    QString out;
    COstrelRaidAPI::plainString(field, out, 200);
    EXPECT_EQ(out.size(), 40);
}

// German numbers, in Qt and in the C library, for the life of the object.
// A fresh Linux machine may have no locale but C; the German one is then
// compiled into a folder of its own (from the sources of the locales package).
class GermanNumbers {
public:
    GermanNumbers() {
        // saved_ already holds the former default here: members are initialised before the
        // constructor's body runs.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (useGermanNumbers())
            return;
#ifdef Q_OS_LINUX
        const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                    folder_.filePath(QStringLiteral("de_DE.UTF-8")).toStdString() +
                                    "' >/dev/null 2>&1";
        // The shell command's exit code decides; without localedef the C library keeps its old
        // numbers, which the test finds out through inTheCLibrary().
        if (folder_.isValid() && std::system(command.c_str()) == 0) {
            // The C library looks for locales in LOCPATH, so it must be set before the second
            // attempt.
            qputenv("LOCPATH", folder_.path().toLocal8Bit());
            useGermanNumbers();
        }
#endif
    }
    ~GermanNumbers() {
        std::setlocale(LC_NUMERIC, "C");
        // Removes the variable only if it still names this object's folder, so a LOCPATH from the
        // environment survives. The folder itself goes afterwards, when the members are destroyed.
        if (folder_.isValid() && qgetenv("LOCPATH") == folder_.path().toLocal8Bit())
            qunsetenv("LOCPATH");
        QLocale::setDefault(saved_);
    }
    // Asks for the effect, the decimal comma, rather than relying on a locale name having been
    // accepted.
    static bool inTheCLibrary() { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    // The German locale's name in the C libraries of Linux and Windows.
    static bool useGermanNumbers() {
        // A name the C library does not know gives null and changes nothing, so trying them in
        // turn does no harm.
        for (const char* name : {"de_DE.UTF-8", "de-DE", "German_Germany"}) {
            if (std::setlocale(LC_NUMERIC, name))
                return true;
        }
        return false;
    }

    const QLocale saved_;
    QTemporaryDir folder_;
};

TEST(CapacityText, TwoDecimalsWithADecimalPointInAnyLocale) {
    // Must live through the whole test; its destructor brings back the former numbers for the
    // tests that follow.
    const GermanNumbers german;
    ASSERT_TRUE(GermanNumbers::inTheCLibrary()) << "no German locale, and localedef could not make one";
    // Flag 0 counts 32 units to the GB, flag 1 counts 2097152. So 1 unit is 0.03125, shown as
    // 0.03, and 14901 units are 465.65625, shown as 465.66. The ties are 4 / 32 = 0.125, which
    // goes down to 0.12, and 12 / 32 = 0.375, which goes up to 0.38.
    const struct {
        uint8_t flag;
        uint32_t value;
        const char* expected;
    } cases[] = {{0, 32, "1.00 GB"}, {1, 2097152, "1.00 GB"}, {0, 1, "0.03 GB"},
                 {0, 3200, "100.00 GB"}, {0, 14901, "465.66 GB"}, {0, 0xFFFFFFFFu, "134217727.97 GB"},
                 // exact ties round to even, as C's %.2f does
                 {0, 4, "0.12 GB"}, {0, 14916, "466.12 GB"}, {0, 12, "0.38 GB"}};
    for (const auto& c : cases) {
        QString out;
        // The return value is the length of the text.
        EXPECT_EQ(COstrelRaidAPI::capacityText(c.flag, c.value, out), static_cast<int32_t>(strlen(c.expected)));
        EXPECT_EQ(out, QString::fromLatin1(c.expected));
    }
}

TEST(DiskSpaceInRaids, ReportsTheLiveMembershipsAndNeverWraps) {
    ScriptedLibrary lib;
    COstrelRaidAPI model(lib);
    CONTROLLER_INFO info{};
    build::disk(info, 0, 1000);
    build::disk(info, 1, 1000);
    build::disk(info, 4, 77);
    build::raid(info, 0, kLevelStripe, kRaidNormal, {0, 1}, 400);

    // The start values differ from every expected answer, so the checks show that even the unused
    // second membership's size is written.
    uint8_t flags = 9;
    int32_t sizes[2] = {-1, -1}, offsets[2] = {-1, -1};
    uint8_t raidSlots[2] = {9, 9}, members[2] = {9, 9};
    // Capacity less what the memberships use: 1000 - 400 = 600.
    EXPECT_EQ(model.diskSpaceInRaids(info, 0, &flags, sizes, offsets, raidSlots, members), 600u);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(sizes[0], 400);
    EXPECT_EQ(sizes[1], 0);
    EXPECT_EQ(raidSlots[0], 0);
    EXPECT_EQ(members[0], 0);
    // A caller may pass null for each output it does not need; a disk in no set has its whole
    // capacity free.
    EXPECT_EQ(model.diskSpaceInRaids(info, 4, nullptr, nullptr, nullptr, nullptr, nullptr), 77u);
    // Port 2 has no disk and 0x80 is no port; both give 0 units.
    EXPECT_EQ(model.diskSpaceInRaids(info, 2, &flags, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(model.diskSpaceInRaids(info, 0x80, &flags, nullptr, nullptr, nullptr, nullptr), 0u);

    // A membership larger than the disk leaves nothing, not four billion units.
    info.raids[0].members[1].size = 5000;
    // The size comes from the set's member entry, found through the slot and member index in the
    // disk's record. In 32 unsigned bits 1000 - 5000 would be 4294963296.
    EXPECT_EQ(model.diskSpaceInRaids(info, 1, &flags, nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(BackupPossible, NeedsASourceNoLargerThanItsTarget) {
    ScriptedLibrary lib;
    COstrelRaidAPI model(lib);
    struct Case {
        const char* what;
        uint32_t capacity0, capacity1;
        uint16_t remaining0, remaining1;
        uint8_t backup0, backup1;
        bool expected;
    };
    // Port 0 is the source and port 1 the target. Capacities are compared first and the remainders
    // only break a tie: 999 against 1000 passes although the source's remainder of 500 is larger
    // than 0.
    const Case cases[] = {
        {"larger source", 1000, 999, 0, 0, 1, 1, false},
        {"equal, equal remainders", 1000, 1000, 10, 10, 1, 1, true},
        {"equal, source remainder larger", 1000, 1000, 11, 10, 1, 1, false},
        {"smaller source", 999, 1000, 500, 0, 1, 1, true},
        {"no backup support on the target", 999, 1000, 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CONTROLLER_INFO info{};
        build::disk(info, 0, c.capacity0, c.backup0, c.remaining0);
        build::disk(info, 1, c.capacity1, c.backup1, c.remaining1);
        EXPECT_EQ(model.isBackupPossible(info), c.expected);
    }
    CONTROLLER_INFO none{};
    // A controller without disks passes, while one whose only disk is on port 2 does not.
    EXPECT_TRUE(model.isBackupPossible(none));
    CONTROLLER_INFO onlyPort2{};
    build::disk(onlyPort2, 2, 100);
    EXPECT_FALSE(model.isBackupPossible(onlyPort2));
}

TEST(SystemDisk, MatchesTheGptDiskGuidOfAListedPort) {
    ScriptedLibrary lib;
    COstrelRaidAPI model(lib);
    lib.guidReadable = true;
    DISK_MBR_ENTRY entry{};
    entry.port = 1;
    entry.flags = 2;  // only the second image, LBA 1, is valid
    std::memcpy(entry.secondImage, "EFI PART", 8);
    // The disk GUID stands at byte 56 of a GPT header, which begins with the text "EFI PART".
    std::memcpy(entry.secondImage + 56, lib.guid, 16);
    // Byte 440 is where an MBR keeps the disk signature. It equals the system disk's here, so the
    // last check below would pass if the valid flags were ignored.
    std::memcpy(entry.firstImage + 440, lib.signature, 4);  // not valid: no match
    lib.mbrs = {entry};
    const uint8_t port1[] = {1};
    const uint8_t port0[] = {0};
    EXPECT_TRUE(model.involvesSystemDisk(0, 1, port1));
    // Port 0 is not in the scripted list, so there is nothing to compare.
    EXPECT_FALSE(model.involvesSystemDisk(0, 1, port0));
    lib.guidReadable = false;
    EXPECT_FALSE(model.involvesSystemDisk(0, 1, port1));
}

}  // namespace
