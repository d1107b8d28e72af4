// The emulated firmware as the library meets it: command frames through the
// command sector of presented drives, the wire entries, IDENTIFY, and the
// plain disks that are no controller.
#include <cstring>

#include "ata.h"
#include "emulator_fixture.h"

namespace emu::test {
namespace {

using namespace corvan;
using namespace corvan::wire;

// Used by the tests that address the command sector directly instead of asking
// LocateCommandSector, so it fits just those drives whose layout puts the sector at 62. It is a
// sector number: calls that want a byte offset multiply it by kSectorBytes, which with 512-byte
// sectors gives 62 * 512 = 31744.
constexpr uint32_t kMbrCommandSector = 62;  // first partition at LBA 63

// Adds no state to the session. GoogleTest builds a new fixture object for each test, and each
// test installs the drive set it needs before it opens a drive.
class FirmwareTest : public LibrarySession {};

// Builds a request frame in a zeroed sector. BuildCommand gets a bare pointer without a length, so
// the buffer has to be a whole sector. The command bytes start with class and code, with any
// arguments after them.
Sector frameFor(uint32_t sequence, std::initializer_list<uint8_t> command) {
    Sector frame{};
    BuildCommand(sequence, command.begin(), command.size(), frame.data());
    return frame;
}

// Takes an LBA and multiplies in 64 bits before the cast to the signed offset that writeAt
// expects. A failed ASSERT_TRUE here returns from this helper alone; the calling test runs on and
// is marked as failed.
void writeSector(OpenDrive& drive, uint64_t lba, const Sector& s) {
    ASSERT_TRUE(drive.writeAt(static_cast<int64_t>(lba * kSectorBytes), s.data(), s.size()));
}

// The sector starts uninitialised, which is fine because fill sets each byte. Such a uniform
// pattern stands for ordinary data, as opposed to a command frame.
Sector filled(uint8_t value) {
    Sector s;
    s.fill(value);
    return s;
}

// Drive 0 of the mirror scenario has no controller behind it. A valid frame written there has to
// behave as plain data, and the library has to notice that nobody answers.
TEST_F(FirmwareTest, PlainDiskStoresAFrameAndAnswersNothing) {
    install(mirrorScenario());
    auto drive = OpenPhysicalDrive(0);
    ASSERT_TRUE(drive);
    const Sector frame = frameFor(7, {kCmdGetStatus.cls, kCmdGetStatus.code});
    writeSector(*drive, kMbrCommandSector, frame);
    const Sector back = readSector(*drive, kMbrCommandSector);
    EXPECT_EQ(back, frame);
    // A controller would replace this byte with its result. Still holding the request value means
    // the frame was stored and not executed.
    EXPECT_EQ(back[kFrameStatus], kStatusRequest);

    uint8_t status[500];
    // The exchange fails because no reply appears. It has written a frame of its own over the one
    // with sequence 7, which the checks below rely on.
    EXPECT_FALSE(guardedStatus(drive.get(), status));
    // The frame was ours, nothing of the disk's: it is not written back.
    const Sector after = readSector(*drive, kMbrCommandSector);
    EXPECT_NE(after, frame);
    // The sector differs from the first frame but still carries the signature and the request
    // status, so what was left behind is an unanswered frame and not a restored backup.
    EXPECT_EQ(getU32(after.data() + kFrameSignature), kSignatureWord);
    EXPECT_EQ(after[kFrameStatus], kStatusRequest);
}

TEST_F(FirmwareTest, CommandSectorLiesBeforeTheFirstPartition) {
    struct Case {
        PartitionScheme scheme;
        uint32_t firstLba;
        int32_t commandSector;
    };
    // The MBR rows fit a rule of low byte of the first LBA minus one, with 62 where that gives no
    // usable sector: 63 gives 62, while 2048 is 0x800 with low byte 0 and falls back. The GPT rows
    // expect the sector directly before the partition.
    const Case cases[] = {
        {PartitionScheme::Mbr, 63, 62},
        {PartitionScheme::Mbr, 2048, 62},  // low byte 0
        {PartitionScheme::Mbr, 1, 62},     // low byte 1 gives 0
        {PartitionScheme::Gpt, 34, 33},
        {PartitionScheme::Gpt, 40, 39},
    };
    DriveSet set;
    // Disks are added in table order to an empty set, so case i becomes drive i. The loop below
    // opens the drives by that index.
    for (const Case& c : cases) {
        DiskSpec wanted = diskSpec("DISK", "");
        wanted.layout.scheme = c.scheme;
        wanted.layout.firstLba = c.firstLba;
        set.addPlainDisk(wanted);
    }
    install(set);
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto drive = OpenPhysicalDrive(static_cast<int>(i));
        ASSERT_TRUE(drive);
        EXPECT_EQ(LocateCommandSector(drive.get()), cases[i].commandSector) << "case " << i;
    }
}

TEST_F(FirmwareTest, GptDriveCarriesHeaderAndBackup) {
    DriveSet set;
    DiskSpec wanted = diskSpec("GPT DISK", "GPT1", 1);
    wanted.layout.scheme = PartitionScheme::Gpt;
    wanted.layout.firstLba = 2048;
    set.addPlainDisk(wanted);
    install(set);
    auto drive = OpenPhysicalDrive(0);
    // LBAs count from zero, so the last sector, where GPT keeps its backup header, is the sector
    // count minus one.
    const uint64_t last = wanted.sectors - 1;
    const Sector header = readSector(*drive, 1);
    EXPECT_EQ(std::memcmp(header.data(), "EFI PART", 8), 0);
    // The field at offset 32 is 64 bits wide and little-endian. Comparing the low half is enough
    // as long as the disk has fewer than 2^32 sectors, which holds for one this small.
    EXPECT_EQ(getU32(header.data() + 32), last);  // backup header LBA (low word)
    EXPECT_EQ(std::memcmp(readSector(*drive, last).data(), "EFI PART", 8), 0);
    // LBA 2 holds the first partition entries, and the starting LBA lies 32 bytes into an entry.
    // It must agree with the layout asked for above.
    EXPECT_EQ(getU32(readSector(*drive, 2).data() + 32), 2048u);
    // The MBR partition table starts at byte 446 and the type is the fifth byte of an entry, so
    // 446 + 4 = 450. Type 0xEE marks the protective entry that covers a GPT disk.
    EXPECT_EQ(readSector(*drive, 0)[450], 0xEE);
}

TEST_F(FirmwareTest, IdentifyAnswersWithTheDriveModelAndSerial) {
    install(mirrorScenario());
    struct Case {
        int drive;
        const char* model;
        const char* serial;
    };
    // Drive 0 answers with its own model. Both drives behind the controller answer with the
    // controller's model, but the serial is the disk's for a single disk and the set's for a RAID
    // set.
    for (const Case& c : {Case{0, "SYSTEM DISK", "SYS0001"}, Case{1, "CORVAN RAID", "SERIAL-A"},
                          Case{2, "CORVAN RAID", "MIRROR-1"}}) {
        auto drive = OpenPhysicalDrive(c.drive);
        ASSERT_TRUE(drive);
        const auto out = identify(*drive);
        ASSERT_TRUE(out);
        // The 512 bytes of IDENTIFY data follow the header of the SMART output structure, so the
        // offsets below count from here. ATA numbers this data in 16-bit words: word 27 is byte 54
        // and word 10 is byte 20.
        const uint8_t* id = out->data() + kSmartOutHeaderSize;
        EXPECT_EQ(ata::getText(id + 54, 40), c.model);
        EXPECT_EQ(ata::getText(id + 20, 20), c.serial);
        EXPECT_EQ(id[55], c.model[0]) << "ATA order: the first character is the second byte";
        const uint64_t sectors = backend->snapshot().mediaOf(c.drive)->sectorCount();
        uint64_t words100 = 0;
        // Words 100 to 103 hold the 48-bit sector count, lowest word first. Going from word 103
        // down shifts the higher words up: word 101 = 1 and word 100 = 0x1234 give 0x11234.
        for (int w = 3; w >= 0; --w) words100 = words100 << 16 | getU16(id + 200 + 2 * w);
        EXPECT_EQ(words100, sectors);

        // Starts from a request that is known to work and changes the command register alone, so a
        // refusal can have no other cause.
        SMART_IN_PARAMS other = identifyRequest();
        other.registers.command = 0xB0;  // anything but IDENTIFY is refused
        uint8_t buffer[kSmartOutSize];
        EXPECT_FALSE(drive->smartReceive(other, buffer, sizeof buffer));
    }
    EXPECT_FALSE(OpenPhysicalDrive(3)) << "an empty drive number does not open";
}

TEST_F(FirmwareTest, ControllerIdAndEventsAreSharedByItsDrives) {
    DriveSet set = mirrorScenario();
    // Starts the flags at zero, so that the bits found later come from this test and not from
    // building the scenario.
    set.controller(0).eventFlags = {};
    install(set);
    // Two drives of the same controller stay open together. What is changed through one is then
    // read through the other, in both directions.
    auto single = OpenPhysicalDrive(1);
    auto mirror = OpenPhysicalDrive(2);
    uint8_t status[500];
    ASSERT_TRUE(guardedStatus(single.get(), status));
    EXPECT_EQ(getU16(status + kStatusControllerId), 0);

    bool done = false;
    // GuardedExchange finds the command sector and hands it to the callback. The callback's result
    // leaves through the captured variable.
    GuardedExchange(single.get(), [&](uint32_t sector) {
        // The argument after class and code is a 16-bit ID with the low byte first, so 12, 0 means
        // 12.
        const uint8_t command[] = {kCmdSetControllerId.cls, kCmdSetControllerId.code, 12, 0};
        done = sendAt(single.get(), sector, command, sizeof command);
    });
    ASSERT_TRUE(done);
    // Raises the event inside the drive set, without any command. Controller 0, flag byte 4, bit
    // 0x01 is what the status read through the mirror must show.
    backend->modify([](DriveSet& s) { s.raiseEvents(0, 4, 0x01); });
    ASSERT_TRUE(guardedStatus(mirror.get(), status));
    EXPECT_EQ(getU16(status + kStatusControllerId), 12);
    EXPECT_EQ(status[kStatusEventFlags + 4], 0x01);

    GuardedExchange(mirror.get(), [&](uint32_t sector) {
        uint8_t command[2 + 10] = {kCmdClearEvents.cls, kCmdClearEvents.code};
        // Ten mask bytes follow class and code. With each bit set, the command clears whatever
        // flags those bytes cover, whichever drive they are later read through.
        std::memset(command + 2, 0xFF, 10);
        done = sendAt(mirror.get(), sector, command, sizeof command);
    });
    ASSERT_TRUE(done);
    ASSERT_TRUE(guardedStatus(single.get(), status));
    for (size_t i = 0; i < kStatusEventFlagCount; ++i) EXPECT_EQ(status[kStatusEventFlags + i], 0) << i;
}

TEST_F(FirmwareTest, StatusPayloadCarriesTheStatusFields) {
    DriveSet set = mirrorScenario();
    // A reference into the set, so the fields have to be filled before install hands the set to
    // the backend.
    ControllerStatus& s = set.controller(0).status;
    s.firstStatusByte = 0x5A;
    s.modeBits = 0x03;
    s.statusWord = 0x1234;
    s.featureFlags = 0x1870;
    s.firstText = "FIRST";
    install(set);
    auto drive = OpenPhysicalDrive(2);
    uint8_t p[500];
    // Sends the command straight to the given sector, without the backup and restore that
    // GuardedExchange adds around it.
    ASSERT_TRUE(GetStatusBlock(drive.get(), kMbrCommandSector, p));
    EXPECT_EQ(p[0], 0x5A);
    EXPECT_EQ(p[1], 0x03);
    EXPECT_EQ(getU16(p + 2), 0x1234);
    EXPECT_EQ(getU32(p + 4), 0x1870u);
    // Compares exactly five characters, so nothing is said here about how the text field is padded
    // or ended.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 20), 5), "FIRST");
    EXPECT_NE(p[84], 0) << "the summary is present";
}

TEST_F(FirmwareTest, ReplyShowsUntilTheNextOrdinaryWrite) {
    install(mirrorScenario());
    auto drive = OpenPhysicalDrive(1);
    // Puts known data on the media first. The check further down can then tell whether the frame
    // overwrote it.
    const Sector pattern = filled(0x5C);
    writeSector(*drive, kMbrCommandSector, pattern);

    const Sector frame = frameFor(3, {kCmdGetStatus.cls, kCmdGetStatus.code});
    writeSector(*drive, kMbrCommandSector, frame);
    // Reading does not use up the reply. The same answer, with the sequence number of the request,
    // comes back until something else is written.
    for (int read = 0; read < 3; ++read) {
        const Sector reply = readSector(*drive, kMbrCommandSector);
        EXPECT_EQ(reply[kFrameStatus], kStatusSuccess);
        EXPECT_EQ(getU32(reply.data() + kFrameSequence), 3u);
    }
    EXPECT_EQ(backend->snapshot().mediaOf(1)->sector(kMbrCommandSector), pattern) << "the frame never reaches the media";

    // A sector that is no command frame ends the display of the reply, and the drive returns
    // stored data again.
    const Sector other = filled(0x33);
    writeSector(*drive, kMbrCommandSector, other);
    EXPECT_EQ(readSector(*drive, kMbrCommandSector), other);
}

TEST_F(FirmwareTest, GuardedExchangeLeavesTheCommandSectorAsItWas) {
    install(mirrorScenario());
    auto drive = OpenPhysicalDrive(2);
    const Sector pattern = filled(0xA7);
    writeSector(*drive, kMbrCommandSector, pattern);
    // Reset after the pattern is written, so that write is not counted and the totals below belong
    // to the exchange and its check.
    backend->resetCounters();

    uint8_t status[500];
    ASSERT_TRUE(guardedStatus(drive.get(), status));
    // This read is itself counted. Moving it below the counter snapshot would lower the expected
    // reads from four to three.
    EXPECT_EQ(readSector(*drive, kMbrCommandSector), pattern);
    const DriveCounters c = backend->counters(2);
    EXPECT_EQ(c.writes, 6) << "four wake-up steps, the frame, the restore";
    EXPECT_EQ(c.reads, 1 + 1 + 1 + 1) << "LBA 0, the backup, one reply, and the check above";

    // Takes a byte offset where the command calls take a sector number. The marker is readable at
    // once, yet the media below still holds the pattern.
    WriteWakeupSector(drive.get(), kMbrCommandSector * kSectorBytes, 0);
    EXPECT_EQ(getU32(readSector(*drive, kMbrCommandSector).data()), kWakeupMarker);
    EXPECT_EQ(backend->snapshot().mediaOf(2)->sector(kMbrCommandSector), pattern) << "a wake-up sector is not stored";
}

TEST_F(FirmwareTest, FrameWithABadCrcIsOrdinaryData) {
    install(mirrorScenario());
    auto drive = OpenPhysicalDrive(1);
    Sector frame = frameFor(5, {kCmdGetStatus.cls, kCmdGetStatus.code});
    // Flipping one bit of the stored checksum is certain to make it disagree with the frame, while
    // signature and command stay intact. The controller drive then treats the sector as data, both
    // on reading back and on the media.
    frame[kFrameCrc] ^= 1;
    writeSector(*drive, kMbrCommandSector, frame);
    EXPECT_EQ(readSector(*drive, kMbrCommandSector), frame);
    EXPECT_EQ(backend->snapshot().mediaOf(1)->sector(kMbrCommandSector), frame);
}

TEST_F(FirmwareTest, UnknownCommandAnswersWithANonZeroStatus) {
    install(mirrorScenario());
    auto drive = OpenPhysicalDrive(1);
    // The frame itself is well formed, so it is answered and not stored. The reply repeats
    // sequence and class, and its status is neither success nor the untouched request value, which
    // lets a caller tell refusal from silence.
    writeSector(*drive, kMbrCommandSector, frameFor(9, {0x09, 0x09}));
    const Sector reply = readSector(*drive, kMbrCommandSector);
    EXPECT_EQ(getU32(reply.data() + kFrameSequence), 9u);
    EXPECT_EQ(reply[kFrameClass], 0x09);
    EXPECT_NE(reply[kFrameStatus], kStatusSuccess);
    EXPECT_NE(reply[kFrameStatus], kStatusRequest);
}

TEST_F(FirmwareTest, PortTableDescribesEachPort) {
    DriveSet set = mirrorScenario();
    DiskSpec backupDisk = diskSpec("DISK D", "SERIAL-D", 1000);
    // The one property that sets this disk apart from the others in the table; it comes out as bit
    // 0 of the flags word of port 3.
    backupDisk.backupSupport = true;
    set.plugDisk(0, 3, backupDisk);
    install(set);
    auto drive = OpenPhysicalDrive(1);
    uint8_t table[400];
    ASSERT_TRUE(GetPortTable(drive.get(), kMbrCommandSector, table));

    struct Expected {
        const char* model;
        const char* serial;
        uint8_t state;
        uint8_t firstFlag, firstSlot, firstIndex;
        uint16_t flags;
    };
    // Port 1 is member 0 of slot 0, so its slot and index are zero just as on a port with no set.
    // The first flag is what tells the two apart.
    const Expected expected[] = {
        {"DISK A", "SERIAL-A", kPortSingleDisk, 0, 0, 0, 0},
        {"DISK B", "SERIAL-B", kPortRaidMember, 1, 0, 0, 0},
        {"DISK C", "SERIAL-C", kPortRaidMember, 1, 0, 1, 0},
        {"DISK D", "SERIAL-D", kPortSingleDisk, 0, 0, 0, 1},
    };
    for (size_t p = 0; p < std::size(expected); ++p) {
        const uint8_t* e = table + kPortEntrySize * p;
        EXPECT_EQ(ata::getText(e, 40), expected[p].model) << p;
        EXPECT_EQ(ata::getText(e + 40, 20), expected[p].serial) << p;
        EXPECT_EQ(e[72], expected[p].state) << p;
        EXPECT_EQ(e[65], expected[p].firstFlag) << p;
        EXPECT_EQ(e[66], expected[p].firstSlot) << p;
        EXPECT_EQ(e[67], expected[p].firstIndex) << p;
        EXPECT_EQ(getU16(e + 76), expected[p].flags) << p;
    }
    // 500,000,000,000 / 512 = 976,562,500 sectors. A 32 MiB unit is 65536 sectors, so 14901 units
    // cover 976,551,936 and 10564 sectors remain. The remainder is always below 65536 and fits its
    // 16-bit field.
    EXPECT_EQ(getU32(table + 60), 14901u) << "500 GB in 32 MiB units";
    EXPECT_EQ(getU16(table + 78), 10564u) << "and the sectors beyond them";
    // Port 4 has no disk. Its entry is still part of the table, but with zeros throughout.
    const uint8_t* empty = table + 4 * kPortEntrySize;
    EXPECT_TRUE(std::all_of(empty, empty + kPortEntrySize, [](uint8_t b) { return b == 0; }));
}

TEST_F(FirmwareTest, RaidEntryCarriesTheSet) {
    DriveSet set = mirrorScenario();
    // Sets the rebuild fields directly instead of calling rebuild, so slot and position have exact
    // values to look for in the entry.
    RaidSet& mirror = set.controller(0).raids[0];
    mirror.state = kRaidRebuilding;
    mirror.rebuildSlot = 1;
    mirror.rebuildPosition = 250;
    std::memcpy(mirror.password.data(), "secret", 6);
    install(set);
    auto drive = OpenPhysicalDrive(2);
    uint8_t e[420];
    ASSERT_TRUE(GetRaidEntry(drive.get(), kMbrCommandSector, 0, e));
    EXPECT_EQ(ata::getText(e + 4, 40), "Mirror One");
    EXPECT_EQ(ata::getText(e + 44, 20), "MIRROR-1");
    EXPECT_EQ(getU32(e + 64), 14901u);
    EXPECT_EQ(e[68], kSlotRaidSet);
    EXPECT_EQ(e[70], kRaidRebuilding);
    EXPECT_EQ(e[84], kLevelMirror);
    EXPECT_EQ(e[85], 2);
    EXPECT_EQ(e[93], 1);
    EXPECT_EQ(getU32(e + 96), 250u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 124), 6), "secret");
    // The two member records follow the set's own fields. Byte 7 is the port: members 0 and 1 sit
    // on ports 1 and 2, since port 0 carries the single disk. Each member starts at 0 and spans
    // the full 14901 units.
    for (int j = 0; j < 2; ++j) {
        const uint8_t* w = e + kRaidMembersOffset + kRaidMemberRecordSize * j;
        EXPECT_EQ(w[0], 1) << j;
        EXPECT_EQ(w[6], 0) << j;
        EXPECT_EQ(w[7], 1 + j) << j;
        EXPECT_EQ(getU32(w + 8), 0u) << j;
        EXPECT_EQ(getU32(w + 12), 14901u) << j;
    }

    // An unused slot within range is a successful answer of zeros, while slot 5 is refused. The
    // buffer still held the mirror's entry, so the zeros show that it was overwritten in full.
    ASSERT_TRUE(GetRaidEntry(drive.get(), kMbrCommandSector, 4, e));
    EXPECT_TRUE(std::all_of(e, e + 420, [](uint8_t b) { return b == 0; })) << "an empty slot";
    EXPECT_FALSE(GetRaidEntry(drive.get(), kMbrCommandSector, 5, e)) << "there is no slot 5";
}

TEST_F(FirmwareTest, RaidStateAndFlagsFollowTheBackupRule) {
    struct Case {
        uint8_t state;
        bool backup;
        uint16_t extraFlags;
        uint8_t wireState;
        uint16_t wireFlags;
    };
    // The backup option adds 0x01. The backup state has no wire value of its own here: it travels
    // as Rebuilding with 0xA0, so both together give 0xA1. A reader needs 0x80 and 0x20 together
    // to recognise it.
    const Case cases[] = {
        {kRaidNormal, false, 0, kRaidNormal, 0x00},
        {kRaidNormal, true, 0, kRaidNormal, 0x01},
        {kRaidBackup, false, 0, kRaidRebuilding, 0xA0},
        {kRaidBackup, true, 0, kRaidRebuilding, 0xA1},
        {kRaidRebuilding, false, 0x80, kRaidRebuilding, 0x80},  // one bit alone stays Rebuilding
        {kRaidBroken, false, 0, kRaidBroken, 0x00},
    };
    for (const Case& c : cases) {
        DriveSet set = mirrorScenario();
        RaidSet& mirror = set.controller(0).raids[0];
        mirror.state = c.state;
        mirror.backup = c.backup;
        mirror.extraFlags = c.extraFlags;
        install(set);
        auto drive = OpenPhysicalDrive(2);
        uint8_t e[420];
        ASSERT_TRUE(GetRaidEntry(drive.get(), kMbrCommandSector, 0, e));
        // The cast makes a failure print the state as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(e[70], c.wireState) << int(c.state);
        EXPECT_EQ(getU16(e + 90), c.wireFlags) << int(c.state);
    }
}

TEST_F(FirmwareTest, SmartDataAndThresholdsOfAPort) {
    DriveSet set = mirrorScenario();
    // Port 1 is a member of the mirror, yet it is queried through drive 1, the single disk of port
    // 0. The port argument, not the drive in use, selects the disk.
    set.controller(0).ports[1].disk->smart = {{0x05, 0x0033, 99, 98, 36, 0x0000AABBCCDDEEFFull},
                                              {0xC2, 0x0022, 35, 40, 0, 35}};
    install(set);
    auto drive = OpenPhysicalDrive(1);
    auto smartRequest = [](uint8_t features) {
        std::array<uint8_t, 480> buffer{};
        // Eight 16-bit register values form the start of the buffer. 0x4F and 0xC2 are the
        // signature ATA demands for SMART commands and 0xB0 is the SMART command; the feature
        // value chooses between data and thresholds.
        const uint16_t registers[8] = {0, features, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0};
        for (int r = 0; r < 8; ++r) putU16(buffer.data() + 2 * r, registers[r]);
        return buffer;
    };
    auto data = smartRequest(0xD0);
    ASSERT_TRUE(AtaPassThrough(drive.get(), kMbrCommandSector, data.data(), 1, 2, 0, 200));
    // The answer replaces the request in the same buffer, with the data after 8 * 2 = 16 register
    // bytes. SMART data opens with a two-byte revision, then come 12-byte attribute records.
    const uint8_t* d = data.data() + 16;
    EXPECT_EQ(d[2], 0x05);
    EXPECT_EQ(getU16(d + 3), 0x0033);
    EXPECT_EQ(d[5], 99);
    EXPECT_EQ(d[6], 98);
    // The raw value has 48 bits, low byte first, and is read in two parts: 0xAABBCCDDEEFF splits
    // into 0xCCDDEEFF and 0xAABB.
    EXPECT_EQ(getU32(d + 7), 0xCCDDEEFFu);
    EXPECT_EQ(getU16(d + 11), 0xAABB);
    EXPECT_EQ(d[2 + 12], 0xC2);

    auto thresholds = smartRequest(0xD1);
    ASSERT_TRUE(AtaPassThrough(drive.get(), kMbrCommandSector, thresholds.data(), 1, 2, 0, 200));
    // Threshold records use the same 12-byte layout, with the limit directly after the attribute
    // number.
    EXPECT_EQ(thresholds[16 + 2], 0x05);
    EXPECT_EQ(thresholds[16 + 3], 36);

    // Needs a fresh request, because the earlier buffers now hold answers.
    auto empty = smartRequest(0xD0);
    EXPECT_FALSE(AtaPassThrough(drive.get(), kMbrCommandSector, empty.data(), 4, 2, 0, 200)) << "empty port";
}

}  // namespace
}  // namespace emu::test
