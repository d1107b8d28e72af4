/*
 * Calls describeControllerEvent directly, without a window or a controller, and compares the
 * level, log message, source and pop-up it returns. The fixture fills two sets of records with
 * different names, so the expected text also shows which set a name was read from. One table
 * drives the announced types; the other tests cover the empty result for unlisted types and bad
 * indexes, and names that are blank or hold markup. Each test gets a fresh fixture, so a record
 * changed in one does not reach the next.
 */
#include <gtest/gtest.h>

#include "controller_event_text.h"
#include "shell_test_support.h"

namespace {

// Controller 1 with disk DISK-A/S1 on port 2 and RAID set VOL1/R1 in slot 3;
// the previous copy names them OLD-DISK/S0 and GONE/R0.
struct EventRecords : ::testing::Test {
    // Both arrays start zeroed and only index 1 is filled in, so controllers 0, 2 and 3 have blank
    // names.
    CONTROLLER_RECORD current[4] = {};
    CONTROLLER_RECORD previous[4] = {};

    void SetUp() override
    {
        // No string is used twice: a mix-up of model with serial, disk with RAID set, or current
        // with previous changes the text and fails a comparison.
        name(current[1], "DISK-A", "S1", "VOL1", "R1");
        name(previous[1], "OLD-DISK", "S0", "GONE", "R0");
    }
    // The numbers passed to putSwapped are field widths: 40 for a model or RAID set name, 20 for a
    // serial.
    static void name(CONTROLLER_RECORD& record, const char* model, const char* serial, const char* raid,
                     const char* raidSerial)
    {
        putSwapped(record.info.ports[2].model, 40, model);
        putSwapped(record.info.ports[2].serial, 20, serial);
        putSwapped(record.info.raids[3].name, 40, raid);
        putSwapped(record.info.raids[3].serial, 20, raidSerial);
    }
};

// type is the input of a row and the other members are what must come back. In the table level 0
// goes with a blue pop-up, 1 with pink and 2 with red.
struct Expected {
    int type;
    int level;
    const char* message;
    const char* source;
    const char* popup;
};

// Every row is run with controller 1, RAID set 3 and port 2. What was plugged in, rebuilt or
// created is named from the current records, what was unplugged or deleted from the previous ones,
// as it may be gone by now. Type 9, for example, takes OLD-DISK (S0) from previous[1] port 2 and
// GONE (R0) from previous[1] RAID set 3.
const Expected kAnnounced[] = {
    {1, 0, "Plug in a new Ferrant Manager controller.", "Controller 1",
     "<font color=blue>Plug in a new Ferrant Manager controller!<br>The Ferrant Manager setup and disk info is "
     "updated.</font>"},
    {2, 1, "Unplug the existing Ferrant Manager controller.", "Controller 1",
     "<font color=pink>Unplug the existing Ferrant Manager controller!<br>The Ferrant Manager setup and disk info is "
     "updated.</font>"},
    {3, 0, "A member disk (DISK-A, S1) is plugged in. VOL1 (R1) is in NORMAL state.", "VOL1 (R1)",
     "<font color=blue> A member disk (DISK-A, S1) is plugged in.<br>VOL1 (R1) is in NORMAL state now.</font>"},
    {4, 0, "VOL1 (R1) has been rebuilt successfully.", "VOL1 (R1)",
     "<font color=blue>VOL1 (R1) has been rebuilt successfully.<br>It is in NORMAL state now.</font>"},
    {5, 0, "A member disk (DISK-A, S1) is plugged in. But VOL1 (R1) is still in BROKEN state.", "VOL1 (R1)",
     "<font color=blue> A member disk (DISK-A, S1) is plugged in.<br>But VOL1 (R1) is still in BROKEN state.</font>"},
    {6, 2, "A member disk (OLD-DISK, S0) is unplugged. GONE (R0) is in BROKEN state.", "GONE (R0)",
     "<font color=red> A member disk (OLD-DISK, S0) is unplugged.<br>GONE (R0) is in BROKEN state.</font>"},
    {7, 2,
     "A member disk (OLD-DISK, S0) is unplugged. GONE (R0) is in BROKEN state. The rebuilding process is suspended.",
     "GONE (R0)",
     "<font color=red> A member disk (OLD-DISK, S0) is unplugged.<br>GONE (R0) is in BROKEN state.<br>The rebuilding "
     "process is suspended.</font>"},
    {8, 0, "A member disk (DISK-A, S1) is plugged in. VOL1 (R1) is in DEGRADED state.", "VOL1 (R1)",
     "<font color=blue> A member disk (DISK-A, S1) is plugged in.<br>VOL1 (R1) is in DEGRADED state.</font>"},
    {9, 1, "A member disk (OLD-DISK, S0) is unplugged. GONE (R0) is in DEGRADED state.", "GONE (R0)",
     "<font color=pink> A member disk (OLD-DISK, S0) is unplugged.<br>GONE (R0) is in DEGRADED state.</font>"},
    {10, 1,
     "A member disk (OLD-DISK, S0) is unplugged. GONE (R0) is in DEGRADED state. The rebuilding process is "
     "suspended.",
     "GONE (R0)",
     "<font color=pink> A member disk (OLD-DISK, S0) is unplugged.<br>GONE (R0) is in DEGRADED state.<br>The "
     "rebuilding process is suspended.</font>"},
    {11, 0, "A member disk (DISK-A, S1) is plugged in. VOL1 (R1) is in REBUILDING state.", "VOL1 (R1)",
     "<font color=blue> A member disk (DISK-A, S1) is plugged in.<br>VOL1 (R1) is in REBUILDING state.</font>"},
    {12, 1, "A member disk (OLD-DISK, S0) is unplugged. But GONE (R0) is still in REBUILDING state.", "GONE (R0)",
     "<font color=pink> A member disk (OLD-DISK, S0) is unplugged.<br>But GONE (R0) is still in REBUILDING "
     "state.</font>"},
    {14, 0, "The disk (DISK-A, S1) is plugged in.", "DISK (DISK-A, S1)",
     "<font color=blue>The disk (DISK-A, S1) is just plugged in.</font>"},
    {15, 1, "The disk (OLD-DISK, S0) is unplugged.", "DISK (OLD-DISK, S0)",
     "<font color=pink>The disk (OLD-DISK, S0) is just unplugged.</font>"},
    {18, 0, "VOL1 (R1) is created.", "VOL1 (R1)", "<font color=blue>VOL1 (R1) is created.</font>"},
    {19, 1, "GONE (R0) is deleted.", "GONE (R0)", "<font color=pink>GONE (R0) is deleted.</font>"},
    {21, 0, "A member disk (DISK-A, S1) is plugged in. VOL1 (R1) is in Backup state.", "VOL1 (R1)",
     "<font color=blue> A member disk (DISK-A, S1) is plugged in.<br>VOL1 (R1) is in Backup state.</font>"},
};

TEST_F(EventRecords, EachAnnouncedTypeHasItsLogLineAndPopup)
{
    for (const Expected& e : kAnnounced) {
        // Adds the type to each failure message, since all rows share the same check lines.
        SCOPED_TRACE(e.type);
        const auto text = describeControllerEvent(e.type, 1, 3, 2, current, previous);
        // Must stop the test here, because the lines below dereference the result; a mere EXPECT
        // would go on to read an empty one.
        ASSERT_TRUE(text);
        EXPECT_EQ(text->level, e.level);
        EXPECT_EQ(text->message.toStdString(), e.message);
        EXPECT_EQ(text->source.toStdString(), e.source);
        EXPECT_EQ(text->popup.toStdString(), e.popup);
    }
}

TEST_F(EventRecords, OtherTypesAreNotAnnounced)
{
    // 13, 16, 17 and 20 are the gaps inside the table, the others lie before its first or after
    // its last type. The indexes are valid here, so the type alone decides.
    for (int type : {-1, 0, 13, 16, 17, 20, 22, 255}) {
        EXPECT_FALSE(describeControllerEvent(type, 1, 3, 2, current, previous)) << type;
    }
}

TEST_F(EventRecords, IndexesOutsideTheRecordsAnnounceNothing)
{
    struct Case {
        int type;
        uint8_t controller, raid, port;
    };
    // Each row has an index out of range for its type: controller 4 is one past the four records,
    // and 5 is refused both as RAID set and as port. In {14, 1, 200, 5} it is the port that
    // counts, as the same call with port 2 succeeds below.
    const Case cases[] = {{3, 4, 3, 2}, {3, 1, 5, 2}, {3, 1, 3, 5}, {14, 1, 200, 5}, {18, 1, 5, 0}, {19, 127, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_FALSE(describeControllerEvent(c.type, c.controller, c.raid, c.port, current, previous)) << c.type;
    }
    // Types that name neither disk nor RAID set ignore those indexes.
    EXPECT_TRUE(describeControllerEvent(14, 1, 200, 2, current, previous));
    // Controller 0 was never filled in, so a blank record is no reason to withhold the text
    // either.
    EXPECT_TRUE(describeControllerEvent(1, 0, 200, 200, current, previous));
}

TEST_F(EventRecords, AnEmptyNameLeavesAnEmptyPlace)
{
    // Type 18 reads the current records, so the name is cleared there. The serial stays, and the
    // message then starts with the space that followed the name.
    std::memset(current[1].info.raids[3].name, 0, 40);
    const auto text = describeControllerEvent(18, 1, 3, 0, current, previous);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->message, QStringLiteral(" (R1) is created."));
}

TEST_F(EventRecords, MarkupInANameShowsAsTextInThePopupAndStaysInTheLog)
{
    // The pop-up is rich text, so the name's < and > must arrive as &lt; and &gt; while the font
    // tag around it stays markup. The log message is plain text and keeps the name unchanged.
    putSwapped(current[1].info.raids[3].name, 40, "<b>X</b>");
    const auto text = describeControllerEvent(18, 1, 3, 0, current, previous);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->popup, QStringLiteral("<font color=blue>&lt;b&gt;X&lt;/b&gt; (R1) is created.</font>"));
    EXPECT_EQ(text->message, QStringLiteral("<b>X</b> (R1) is created."));
}

}  // namespace
