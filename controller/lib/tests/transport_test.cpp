/*
 * Exercises the controller protocol against an in-memory drive: how frames and wake-up sectors are
 * laid out and checksummed, how a reply is awaited and judged, where the command sector lies, and
 * how its old content comes back. The fixture resets the shared library state, then sets the
 * signature word and builds the CRC table, since frame building reads both. A drive without a
 * firmware function gives back what was written, like a plain disk; installing one lets a test
 * answer as a controller or record the writes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fake_drive.h"
#include "library_state.h"
#include "transport.h"

namespace corvan {
namespace {

using namespace wire;
using test::AnswerAll;
using test::FakeDrive;
using test::MbrWithFirstPartitionAt;
using test::Sector;

// Milliseconds asked for through the sleep hook, in call order. The fixture empties it before each
// test.
std::vector<unsigned> g_sleeps;
void RecordSleep(unsigned ms) { g_sleeps.push_back(ms); }

class TransportTest : public ::testing::Test {
protected:
    // The reset comes first because the signature word and the CRC table live in the state it
    // resets.
    void SetUp() override {
        ResetLibraryState();
        SetCommandSignature(kSignatureWord);
        BuildCrcTable();
        g_sleeps.clear();
        SetSleepHook(RecordSleep);
    }
    // Removes the hook so that other suites in the same process do not log into `g_sleeps`.
    void TearDown() override { SetSleepHook(nullptr); }

    // Byte offset of sector 62, the command sector of a disk whose first partition starts at 63.
    // At 31744 it lies above 5120, the lowest offset WriteSector accepts.
    static constexpr int64_t kOffset = 62 * 512;
    const uint8_t getStatus[2] = {kCmdGetStatus.cls, kCmdGetStatus.code};
};

// --- CRC ----------------------------------------------------------------------

uint32_t BitwiseCrc(uint32_t crc, const uint8_t* bytes, size_t length) {
    // Works bit by bit without a table, as an independent reference: each byte enters at the top
    // of the register, then eight shifts XOR in the polynomial whenever a one falls out. Bits are
    // not reflected and there is no final XOR.
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

TEST(FrameCrc, TableDrivenBytesMatchTheBitwiseDefinitionAndThePublishedCheckValue) {
    constexpr CrcTable table = makeCrcTable();
    const std::string check = "123456789";
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : check) crc = crcStep(table, crc, static_cast<uint8_t>(c));
    // The check value of CRC-32/MPEG-2, which has the same start value, polynomial and bit order.
    EXPECT_EQ(crc, 0x0376E6E7u);
    EXPECT_EQ(crc, BitwiseCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(check.data()), check.size()));
}

TEST(FrameCrc, WordsAreFedMostSignificantByteFirst) {
    constexpr CrcTable table = makeCrcTable();
    // Each little-endian word reversed gives the bytes in feeding order.
    const uint8_t words[] = {'4', '3', '2', '1', '8', '7', '6', '5'};
    // Word 0 holds 4, 3, 2, 1 in memory. Read as little-endian, its top byte is the 1 at offset 3,
    // so that one is fed first.
    const uint8_t fed[] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    EXPECT_EQ(crcOverWords(table, 0xFFFFFFFFu, words, 2), BitwiseCrc(0xFFFFFFFFu, fed, 8));
}

TEST_F(TransportTest, FrameCrcUsesTheSeedOverBytes0To507) {
    uint8_t frame[512];
    BuildCommand(7, getStatus, 2, frame);
    uint8_t fed[508];
    // Reverses each of the 127 words, 508 bytes in all: for word 0, frame bytes 3, 2, 1, 0 become
    // fed bytes 0 to 3. The CRC field at 508 stays out.
    for (size_t w = 0; w < 127; ++w)
        for (int b = 0; b < 4; ++b) fed[4 * w + b] = frame[4 * w + 3 - b];
    EXPECT_EQ(getU32(frame + kFrameCrc), BitwiseCrc(kCrcSeed, fed, sizeof fed));
    EXPECT_EQ(getU32(frame + kFrameCrc), sectorCrc(frame));
}

// --- Frame layout -------------------------------------------------------------

struct Placement {
    const char* name;
    Command cmd;
    std::vector<std::pair<size_t, uint8_t>> expected;  // frame offset -> byte
    uint16_t tag;
};

void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class FramePlacement : public TransportTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(FramePlacement, RequestBytesLandWhereTheFirmwareReadsThem) {
    const Placement& p = GetParam();
    std::vector<uint8_t> command = {p.cmd.cls, p.cmd.code};
    // Request byte n carries 0x10 + n, so a value in the frame shows which request byte landed
    // there.
    for (uint8_t b = 1; b <= 8; ++b) command.push_back(static_cast<uint8_t>(0x10 + b));
    uint8_t frame[512];
    BuildCommand(0x1234, command.data(), command.size(), frame);

    EXPECT_EQ(getU32(frame + kFrameSignature), kSignatureWord);
    EXPECT_EQ(getU32(frame + kFrameSequence), 0x1234u);
    EXPECT_EQ(frame[kFrameTarget], 0);
    EXPECT_EQ(frame[kFrameClass], p.cmd.cls);
    EXPECT_EQ(frame[kFrameCode], p.cmd.code);
    // 0xFF marks a request. A plain disk echoes it, and the reply check turns that away because it
    // is not the success status.
    EXPECT_EQ(frame[kFrameStatus], 0xFF);
    EXPECT_EQ(getU16(frame + kFrameTag), p.tag);
    for (auto [offset, value] : p.expected) EXPECT_EQ(frame[offset], value) << "offset " << offset;
}

// SetControllerId and SetProperty place their request from byte 12, GetStatus and ClearEvents from
// 16. AtaPassThrough and SetRaidName split it: four or two parameter bytes from 12 and the rest
// from 16, so byte 16 holds 0x15 or 0x13. GetRaidEntry shows its first byte at both 12 and 16, and
// WriteConfig has its commit byte, 0 here, at 12.
INSTANTIATE_TEST_SUITE_P(
    Commands, FramePlacement,
    ::testing::Values(
        Placement{"GetStatus", kCmdGetStatus, {{12, 0}, {16, 0x11}, {23, 0x18}, {24, 0}}, 0},
        Placement{"SetControllerId", kCmdSetControllerId, {{12, 0x11}, {13, 0x12}, {19, 0x18}, {20, 0}}, 10},
        Placement{"SetProperty", kCmdSetProperty, {{12, 0x11}, {19, 0x18}}, 10},
        Placement{"AtaPassThrough", kCmdAtaPassThrough, {{12, 0x11}, {15, 0x14}, {16, 0x15}, {19, 0x18}}, 10},
        Placement{"SetRaidName", kCmdSetRaidName, {{12, 0x11}, {13, 0x12}, {14, 0}, {15, 0}, {16, 0x13}}, 10},
        Placement{"GetRaidEntry", kCmdGetRaidEntry, {{12, 0x11}, {16, 0x11}, {17, 0x12}}, 10},
        Placement{"WriteConfig", kCmdWriteConfig, {{12, 0}, {16, 0x11}}, 10},
        Placement{"ClearEvents", kCmdClearEvents, {{12, 0}, {16, 0x11}}, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, WriteConfigCarriesTheCommitByteOnlyWhenItIsOne) {
    const uint8_t command[2] = {kCmdWriteConfig.cls, kCmdWriteConfig.code};
    uint8_t frame[512];
    // The value 2 must come out as 0: the byte is 1 for exactly 1, not for any nonzero value.
    for (auto [commit, expected] : {std::pair{0, 0}, {1, 1}, {2, 0}}) {
        Library().commitByte = static_cast<uint8_t>(commit);
        BuildCommand(1, command, 2, frame);
        EXPECT_EQ(frame[12], expected) << "commit " << commit;
    }
}

TEST_F(TransportTest, AnOversizedRequestNeverReachesTheFrameTag) {
    // 598 request bytes from offset 16 would run past the 512-byte frame. They are cut at the tag,
    // offset 506, so byte 505 is the last one taken from the request.
    std::vector<uint8_t> command(600, 0xEE);
    command[0] = kCmdGetPortTable.cls;
    command[1] = kCmdGetPortTable.code;
    uint8_t frame[512];
    BuildCommand(1, command.data(), command.size(), frame);
    EXPECT_EQ(frame[505], 0xEE);
    EXPECT_EQ(getU16(frame + kFrameTag), 10);
}

// --- Wake-up sectors ----------------------------------------------------------

TEST_F(TransportTest, WakeupStepsAreWrittenInOrderAndBalanceToZero) {
    FakeDrive drive;
    drive.media[kOffset] = Sector{};
    for (int step : {2, 3, 0, 1}) {
        EXPECT_EQ(WriteWakeupSector(&drive, kOffset, step), 0);
        const Sector s = drive.sectorAt(kOffset);
        EXPECT_EQ(getU32(s.data()), kWakeupMarker);
        EXPECT_EQ(getU32(s.data() + 4), kWakeupSteps[static_cast<size_t>(step)]);
        EXPECT_EQ(getU32(s.data() + 8), 0u);
        EXPECT_EQ(getU32(s.data() + 12), 0u);
        // Filler bytes count up modulo 256 from offset 16 to 503: offset 256 wraps to 0, and 503
        // gives 503 - 256 = 247.
        EXPECT_EQ(s[16], 16);
        EXPECT_EQ(s[255], 255);
        EXPECT_EQ(s[256], 0);
        EXPECT_EQ(s[503], 247);
        uint32_t sum = 0;
        // Covers words 0, 2 and so on up to 126. Word 126, at offset 504, is the balancing value
        // that wraps the 32-bit sum to zero; the CRC in word 127 is not counted.
        for (size_t w = 0; w <= 126; w += 2) sum += getU32(s.data() + 4 * w);
        EXPECT_EQ(sum, 0u);
        EXPECT_EQ(getU32(s.data() + 508), sectorCrc(s.data()));
    }
    EXPECT_EQ(drive.writes, 4);
}

TEST(SumEvenWords, TakesOneWordInEveryEightBytes) {
    uint8_t block[32] = {};
    for (size_t w = 0; w < 8; ++w) putU32(block + 4 * w, static_cast<uint32_t>(w + 1));
    EXPECT_EQ(SumEvenWords(block, 32, false), 1u + 3 + 5 + 7);
    EXPECT_EQ(SumEvenWords(block, 32, true), 2u + 4 + 6 + 8);
    // 12 bytes hold words 0, 1 and 2; the word at offset 8 ends exactly on the limit and still
    // counts.
    EXPECT_EQ(SumEvenWords(block, 12, false), 1u + 3);
}

// --- Sector I/O ---------------------------------------------------------------

TEST_F(TransportTest, SectorsBelowTenAreNeverWritten) {
    FakeDrive drive;
    Sector data{};
    data.fill(0x42);
    // The limit is a byte offset: 10 * 512 = 5120 is the first one accepted, and one byte less is
    // refused before the drive is touched.
    EXPECT_FALSE(WriteSector(&drive, 5119, data.data(), 512));
    EXPECT_EQ(drive.writes, 0);
    EXPECT_TRUE(WriteSector(&drive, 5120, data.data(), 512));
    EXPECT_EQ(drive.sectorAt(5120), data);
}

// --- The transaction ----------------------------------------------------------

TEST_F(TransportTest, SequenceRunsFrom65535BackTo1AndNeverZero) {
    FakeDrive drive;
    drive.firmware = [](const Sector& f) { return AnswerAll(f); };
    Library().sequenceNumber = 65534;
    std::vector<uint32_t> seen;
    uint8_t reply[500];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SendCommand(&drive, kOffset, getStatus, 2, reply, sizeof reply));
        seen.push_back(getU32(drive.sectorAt(kOffset).data() + kFrameSequence));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{65534, 65535, 1}));
    EXPECT_EQ(Library().sequenceNumber, 2u);
}

TEST_F(TransportTest, WithoutADriveOrCommandNothingIsSentAndTheNumberStays) {
    uint8_t reply[500];
    EXPECT_FALSE(SendCommand(nullptr, kOffset, getStatus, 2, reply, sizeof reply));
    FakeDrive drive;
    EXPECT_FALSE(SendCommand(&drive, kOffset, nullptr, 2, reply, sizeof reply));
    // Arguments are checked before a number is taken, so the counter still has its value from the
    // reset.
    EXPECT_EQ(Library().sequenceNumber, 1u);
    EXPECT_EQ(drive.writes, 0);
}

TEST_F(TransportTest, APlainDiskCostsOneWriteThreeReadsAndThirtyMilliseconds) {
    FakeDrive drive;  // echoes the frame: status 0xFF
    uint8_t reply[500];
    // Nonzero fill, so the zero found below proves that the call cleared the buffer.
    std::memset(reply, 0x77, sizeof reply);
    EXPECT_FALSE(SendCommand(&drive, kOffset, getStatus, 2, reply, sizeof reply));
    EXPECT_EQ(drive.writes, 1);
    EXPECT_EQ(drive.reads, 3);
    // A wait follows each failed read, the last one included.
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{10, 10, 10}));
    EXPECT_EQ(reply[0], 0);  // cleared on failure
}

TEST_F(TransportTest, AnAnswerOnTheThirdReadCountsAndOnTheFourthIsTooLate) {
    for (auto [readNumber, succeeds] : {std::pair{1, true}, {3, true}, {4, false}}) {
        FakeDrive drive;
        drive.firmware = [](const Sector& f) { return AnswerAll(f); };
        drive.answerOnRead = readNumber;
        uint8_t reply[500];
        EXPECT_EQ(SendCommand(&drive, kOffset, getStatus, 2, reply, sizeof reply), succeeds) << readNumber;
        // Reading stops at the first valid reply or after three reads: answers due on read 1, 3
        // and 4 cost 1, 3 and 3 reads.
        EXPECT_EQ(drive.reads, std::min(readNumber, 3));
    }
}

TEST_F(TransportTest, WriteConfigSucceedsOnceWrittenAndIsNeverReadBack) {
    FakeDrive drive;
    uint8_t block[480] = {};
    EXPECT_TRUE(WriteConfigBlock(&drive, 62, block, 0));
    EXPECT_EQ(drive.writes, 1);
    EXPECT_EQ(drive.reads, 0);
    drive.failWrites = true;
    EXPECT_FALSE(WriteConfigBlock(&drive, 62, block, 0));
}

// One changed byte in an otherwise good reply: `value` is XORed in at `offset`, and `accepted`
// tells whether the command should still succeed.
struct ReplyFault {
    const char* name;
    size_t offset;
    uint8_t value;
    bool accepted;
};

void PrintTo(const ReplyFault& f, std::ostream* os) { *os << f.name; }

class ReplyCheck : public TransportTest, public ::testing::WithParamInterface<ReplyFault> {};

TEST_P(ReplyCheck, OnlySequenceTargetClassCodeAndStatusDecide) {
    const ReplyFault& fault = GetParam();
    FakeDrive drive;
    drive.firmware = [&](const Sector& f) {
        auto reply = AnswerAll(f);
        (*reply)[fault.offset] ^= fault.value;
        return reply;
    };
    uint8_t reply[500];
    EXPECT_EQ(SendCommand(&drive, kOffset, getStatus, 2, reply, sizeof reply), fault.accepted);
    // The first byte is stored before the reply is judged, so it is expected in the rejected cases
    // too. Only the Signature case alters byte 0, hence the conditional XOR.
    EXPECT_EQ(Library().lastReplyByte, drive.sectorAt(kOffset)[0] ^ (fault.offset == 0 ? fault.value : 0));
}

// Signature, CRC and tag take no part in the decision, so a change there is accepted. A change to
// the sequence, target, class, code or status makes the command fail.
INSTANTIATE_TEST_SUITE_P(Fields, ReplyCheck,
                         ::testing::Values(ReplyFault{"Signature", 0, 0x5A, true}, ReplyFault{"Crc", 509, 0x01, true},
                                           ReplyFault{"Tag", 506, 0x03, true},
                                           ReplyFault{"Sequence", 4, 0x01, false},
                                           ReplyFault{"Target", 8, 0x01, false}, ReplyFault{"Class", 9, 0x01, false},
                                           ReplyFault{"Code", 10, 0x01, false},
                                           ReplyFault{"Status", 11, 0x02, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, CommandOperationsWriteNoMoreThanTheCallersRecord) {
    FakeDrive drive;
    drive.firmware = [](const Sector& f) { return AnswerAll(f, 0xA5); };
    struct Case {
        const char* name;
        size_t size;
        std::function<bool(uint8_t*)> call;
    };
    const Case cases[] = {
        {"PortTable", 400, [&](uint8_t* out) { return GetPortTable(&drive, 62, out); }},
        {"RaidEntry", 420, [&](uint8_t* out) { return GetRaidEntry(&drive, 62, 3, out); }},
        {"Status", 500, [&](uint8_t* out) { return GetStatusBlock(&drive, 62, out); }},
        {"AtaPassThrough", 480, [&](uint8_t* out) { return AtaPassThrough(&drive, 62, out, 1, 2, 0, 200); }},
        {"Spi", 480, [&](uint8_t* out) { return SpiCommand(&drive, 62, out, 1); }},
    };
    for (const Case& c : cases) {
        // The 16 extra bytes keep 0x11 unless an operation writes beyond its record.
        // AtaPassThrough and Spi also send this fill, as their buffer goes both ways.
        std::vector<uint8_t> buffer(c.size + 16, 0x11);
        ASSERT_TRUE(c.call(buffer.data())) << c.name;
        EXPECT_EQ(buffer[0], 0xA5) << c.name;
        EXPECT_EQ(buffer[c.size - 1], 0xA5) << c.name;
        EXPECT_EQ(buffer[c.size], 0x11) << c.name;
        EXPECT_EQ(Library().currentSectorOffset, 62 * 512) << c.name;
    }
}

TEST_F(TransportTest, AFailedOperationLeavesTheCallersRecordAlone) {
    FakeDrive drive;
    uint8_t out[400];
    // The drive has no firmware, so the command fails after its three reads. The reply is
    // collected in a separate buffer, and the 0x33 fill must survive.
    std::memset(out, 0x33, sizeof out);
    EXPECT_FALSE(GetPortTable(&drive, 62, out));
    EXPECT_EQ(out[0], 0x33);
    EXPECT_EQ(out[399], 0x33);
}

// --- Command sector -----------------------------------------------------------

struct SectorCase {
    const char* name;
    std::function<void(FakeDrive&)> prepare;
    int32_t expected;
};

void PrintTo(const SectorCase& c, std::ostream* os) { *os << c.name; }

class CommandSector : public TransportTest, public ::testing::WithParamInterface<SectorCase> {};

TEST_P(CommandSector, IsTheSectorBeforeTheFirstPartition) {
    FakeDrive drive;
    GetParam().prepare(drive);
    EXPECT_EQ(LocateCommandSector(&drive), GetParam().expected);
    EXPECT_EQ(Library().currentSectorOffset, GetParam().expected * 512);
}

// One byte of the start sector is used: 63 gives 62 and 128 gives 127. The low byte of 2048 is 0,
// which would give -1, and a start of 1 gives 0; both fall back to 62, as do the unreadable and
// the empty disk.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CommandSector,
    ::testing::Values(
        SectorCase{"MbrAt63", [](FakeDrive& d) { d.media[0] = MbrWithFirstPartitionAt(63); }, 62},
        SectorCase{"MbrAt2048", [](FakeDrive& d) { d.media[0] = MbrWithFirstPartitionAt(2048); }, 62},
        SectorCase{"MbrAt128", [](FakeDrive& d) { d.media[0] = MbrWithFirstPartitionAt(128); }, 127},
        SectorCase{"MbrAt1", [](FakeDrive& d) { d.media[0] = MbrWithFirstPartitionAt(1); }, 62},
        SectorCase{"GptAt34",
                   [](FakeDrive& d) {
                       // Type 0xEE with start sector 1 makes a protective MBR, which sends the
                       // search on to the GPT entries.
                       d.media[0] = MbrWithFirstPartitionAt(1, 0xEE);
                       Sector entries{};
                       // The starting LBA of the first GPT entry begins at byte 32; the entries
                       // sit in LBA 2, byte offset 1024.
                       putU32(entries.data() + 32, 34);
                       d.media[1024] = entries;
                   },
                   33},
        SectorCase{"GptAt2048",
                   [](FakeDrive& d) {
                       d.media[0] = MbrWithFirstPartitionAt(1, 0xEE);
                       Sector entries{};
                       putU32(entries.data() + 32, 2048);
                       d.media[1024] = entries;
                   },
                   62},
        SectorCase{"UnreadableLba0", [](FakeDrive& d) { d.failReads = true; }, 62},
        SectorCase{"EmptyDisk", [](FakeDrive&) {}, 62}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Guarded exchange ---------------------------------------------------------

TEST_F(TransportTest, AGuardedExchangeLeavesAPlainDiskByteIdentical) {
    FakeDrive drive;
    drive.media[0] = MbrWithFirstPartitionAt(63);
    Sector boot{};
    for (size_t i = 0; i < boot.size(); ++i) boot[i] = static_cast<uint8_t>(i * 7);
    drive.media[kOffset] = boot;
    // A copy of all media, so the comparison afterwards covers the MBR as well as the command
    // sector.
    const auto before = drive.media;
    std::vector<uint32_t> writtenWords;  // word 1 of every sector written: the step word of a wake-up
    // Returning nothing keeps the drive a plain disk; the function just records what is written.
    drive.firmware = [&](const Sector& written) -> std::optional<Sector> {
        writtenWords.push_back(getU32(written.data() + kWakeupStepOffset));
        return std::nullopt;
    };

    bool ran = false;
    EXPECT_TRUE(GuardedExchange(&drive, [&](uint32_t sector) {
        ran = true;
        EXPECT_EQ(sector, 62u);
        uint8_t reply[500];
        // The command inside fails, as the disk merely echoes it, yet the exchange itself returns
        // true.
        EXPECT_FALSE(GetStatusBlock(&drive, sector, reply));
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(drive.media, before);
    EXPECT_EQ(drive.writes, 4 + 1 + 1);  // wake-up steps, frame, restore
    ASSERT_GE(writtenWords.size(), 4u);
    const std::vector<uint32_t> wakeupOrder(writtenWords.begin(), writtenWords.begin() + 4);
    EXPECT_EQ(wakeupOrder, (std::vector<uint32_t>{kWakeupSteps[2], kWakeupSteps[3], kWakeupSteps[0], kWakeupSteps[1]}));
}

TEST_F(TransportTest, AGuardedExchangeWritesNothingWhenTheBackupCannotBeRead) {
    FakeDrive drive;
    drive.media[0] = MbrWithFirstPartitionAt(63);
    // Locating the sector falls back to 62 when LBA 0 is unreadable, so it is the back-up read
    // that stops the exchange before its first write.
    drive.failReads = true;
    bool ran = false;
    EXPECT_FALSE(GuardedExchange(&drive, [&](uint32_t) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(drive.writes, 0);
}

TEST_F(TransportTest, TheMbrCollectionWritesNoWakeupSteps) {
    FakeDrive drive;
    drive.media[0] = MbrWithFirstPartitionAt(63);
    EXPECT_TRUE(GuardedExchange(&drive, [](uint32_t) {}, false));
    EXPECT_EQ(drive.writes, 1);  // only the restore
}

}  // namespace
}  // namespace corvan
