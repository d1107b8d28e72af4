/*
 * Checks how COstrelRaidAPI plans new RAID sets from a controller snapshot and how it gathers the
 * passwords of existing ones. The snapshots are built by hand and passed straight to the model, so
 * no test here enumerates controllers first. The scripted library shows through in one checked
 * value, the capacity, which must come back as scripted.
 */
#include <gtest/gtest.h>

#include "ostrel_raid_api.h"
#include "record_builder.h"
#include "scripted_library.h"

using namespace corvan;

namespace {

class PlanningTest : public ::testing::Test {
protected:
    // Stands before the model because members are constructed in order and the model's constructor
    // takes it.
    ScriptedLibrary lib;
    COstrelRaidAPI model{lib};
};

TEST_F(PlanningTest, PlanRaidSizesPerLevel) {
    CONTROLLER_INFO info{};
    build::disk(info, 0, 1000);
    build::disk(info, 1, 800);
    struct Case {
        const char* what;
        int32_t level;
        uint8_t backupPossible;
        int32_t size0, size1;
    };
    // Stripe and plain Mirror give both members the smaller disk less one unit, min(1000, 800) - 1
    // = 799. A Mirror with backup possible keeps the full 800, and JBOD counts each disk by
    // itself: 999 and 799.
    const Case cases[] = {
        {"Stripe", kLevelStripe, 0, 799, 799},
        {"Mirror with backup", kLevelMirror, 1, 800, 800},
        {"Mirror without backup", kLevelMirror, 0, 799, 799},
        {"JBOD", kLevelJbod, 0, 999, 799},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RAID_SETUP out;
        // The junk fill proves that planRaid writes every field checked below, the zeros included.
        std::memset(&out, 0xAB, sizeof out);
        ASSERT_TRUE(model.planRaid(info, c.level, &out, c.backupPossible));
        EXPECT_EQ(out.level, c.level);
        EXPECT_EQ(out.memberCount, 2);
        EXPECT_EQ(out.ports[0], 0);
        EXPECT_EQ(out.ports[1], 1);
        // The unary plus hands EXPECT_EQ a copy instead of a reference to the field, which matters
        // where a record is packed.
        EXPECT_EQ(+out.sizes[0], c.size0);
        EXPECT_EQ(+out.sizes[1], c.size1);
        EXPECT_EQ(+out.capacity, lib.raidCapacity);
        for (int m = 0; m < 2; ++m) {
            EXPECT_EQ(out.membershipSlots[m], 0);
            EXPECT_EQ(+out.offsets[m], 0);
        }
        EXPECT_EQ(out.keepData, 0);
        EXPECT_EQ(out.name[0], 0);
        EXPECT_EQ(out.password[0], 0);
    }
}

TEST_F(PlanningTest, PlanRaidTakesTheFirstTwoDisksAndRefusesWhatItCannotPlan) {
    CONTROLLER_INFO three{};
    build::disk(three, 1, 500);
    build::disk(three, 3, 400);
    build::disk(three, 4, 100);
    RAID_SETUP out{};
    ASSERT_TRUE(model.planRaid(three, kLevelStripe, &out, 0));
    EXPECT_EQ(out.memberCount, 2);
    EXPECT_EQ(out.ports[0], 1);
    EXPECT_EQ(out.ports[1], 3);
    // The smaller of the two chosen disks less one: 400 - 1. The 100 on port 4 plays no part.
    EXPECT_EQ(+out.sizes[0], 399);

    CONTROLLER_INFO one{};
    build::disk(one, 0, 1000);
    ASSERT_TRUE(model.planRaid(one, kLevelMirror, &out, 1));
    EXPECT_EQ(out.memberCount, 1);

    RAID_SETUP untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    RAID_SETUP copy = untouched;
    // A refused level must leave the caller's record as it was, byte for byte.
    EXPECT_FALSE(model.planRaid(one, kLevelRaid3, &untouched, 0));
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);

    // A disk of one unit would give a size of 0 (or -1 for an empty one).
    CONTROLLER_INFO tiny{};
    build::disk(tiny, 0, 1000);
    build::disk(tiny, 1, 1);
    EXPECT_FALSE(model.planRaid(tiny, kLevelStripe, &out, 0));
    tiny.ports[1].capacity = 0;
    EXPECT_FALSE(model.planRaid(tiny, kLevelJbod, &out, 0));
}

TEST_F(PlanningTest, PlanRaidAnyMirrorDropsTheDiskWithTheLeastRoom) {
    CONTROLLER_INFO info{};
    build::disk(info, 0, 1000);
    build::disk(info, 1, 200);
    build::disk(info, 2, 700);
    RAID_SETUP out{};
    // Of 1000, 200 and 700 the 200 goes, and both members get the full 700, without the unit
    // planRaid takes off.
    ASSERT_TRUE(model.planRaidAny(info, kLevelMirror, &out));
    EXPECT_EQ(out.memberCount, 2);
    EXPECT_EQ(out.ports[0], 0);
    EXPECT_EQ(out.ports[1], 2);
    EXPECT_EQ(+out.sizes[0], 700);
    EXPECT_EQ(+out.sizes[1], 700);

    ASSERT_TRUE(model.planRaidAny(info, kLevelJbod, &out));
    EXPECT_EQ(out.memberCount, 3);
    EXPECT_EQ(+out.sizes[1], 200);

    EXPECT_FALSE(model.planRaidAny(info, kLevelRaid10, &out));  // only two after dropping one
    EXPECT_FALSE(model.planRaidAny(info, 7, &out));
}

TEST_F(PlanningTest, RaidPasswords) {
    CONTROLLER_INFO info{};
    build::raid(info, 0, kLevelStripe, kRaidNormal, {0, 1}, 10);
    build::raid(info, 1, kLevelMirror, kRaidNormal, {2, 3}, 10);
    std::memcpy(info.raids[0].password, "abcdefgh", 8);
    std::memcpy(info.raids[1].password, "abcdefgX", 8);

    uint8_t has = 9;
    char password[8] = {};
    // Without a slot list both sets are compared, and they differ in the eighth byte alone.
    EXPECT_FALSE(model.commonRaidPassword(info, nullptr, 0, &has, password));
    const int32_t onlyFirst[] = {0};
    EXPECT_TRUE(model.commonRaidPassword(info, onlyFirst, 1, &has, password));
    EXPECT_EQ(has, 1);
    EXPECT_EQ(std::memcmp(password, "abcdefgh", 8), 0);

    char first[8], second[8] = {};
    EXPECT_EQ(model.distinctRaidPasswords(info, first, second), 2);
    EXPECT_EQ(std::memcmp(second, "abcdefgX", 8), 0);
}

}  // namespace
