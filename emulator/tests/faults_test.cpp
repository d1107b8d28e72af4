// Faults of one drive as the library's transport meets them.
#include "emulator_fixture.h"

namespace emu::test {
namespace {

using namespace corvan;

// Sets faults on a single drive and watches, through the library's own transport, whether a
// command still gets its reply. Faults are given to the DriveSet before install moves it into the
// backend; later changes go through modify, and snapshot shows the firmware's side. Some tests
// stop after writing a command and read the command sector themselves, because the number of reads
// decides when a reply appears. Neighbouring drives are checked as well, since a fault belongs to
// one drive.
constexpr uint32_t kCommandSector = 62;

struct FaultCase {
    const char* name;
    DriveFaults faults;
    bool answered;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise a failing case
// would be shown as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Starts from a drive without faults and applies the change, so a case can be written as one
// expression in the list below.
DriveFaults with(const std::function<void(DriveFaults&)>& set) {
    DriveFaults f;
    set(f);
    return f;
}

class DriveFaultTest : public LibrarySession, public ::testing::WithParamInterface<FaultCase> {};

// The fault sits on the Mirror, drive 2. Drive 1 belongs to the same controller and must still
// answer, which rules out a fault that acts on the whole controller.
TEST_P(DriveFaultTest, DecidesWhetherTheStatusArrives) {
    DriveSet set = mirrorScenario();
    set.setFaults(2, GetParam().faults);
    install(set);
    auto drive = OpenPhysicalDrive(2);
    ASSERT_TRUE(drive);
    uint8_t status[500];
    EXPECT_EQ(GetStatusBlock(drive.get(), kCommandSector, status), GetParam().answered);

    auto neighbour = OpenPhysicalDrive(1);
    EXPECT_TRUE(GetStatusBlock(neighbour.get(), kCommandSector, status)) << "faults belong to one drive";
}

// The third and fourth read mark the limit of the transport's patience: a reply on read 3 is still
// picked up, one on read 4 comes too late. A reply with a wrong sequence, class, code, target or
// status is turned down although it arrived. An IDENTIFY fault does not matter here, as a status
// request does not use IDENTIFY.
INSTANTIATE_TEST_SUITE_P(
    Faults, DriveFaultTest,
    ::testing::Values(FaultCase{"None", {}, true},
                      FaultCase{"ReadFails", with([](DriveFaults& f) { f.readFails = true; }), false},
                      FaultCase{"WriteFails", with([](DriveFaults& f) { f.writeFails = true; }), false},
                      FaultCase{"AnswerOnThirdRead", with([](DriveFaults& f) { f.answerOnRead = 3; }), true},
                      FaultCase{"AnswerOnFourthRead", with([](DriveFaults& f) { f.answerOnRead = 4; }), false},
                      FaultCase{"NeverAnswers", with([](DriveFaults& f) { f.answerOnRead = 0; }), false},
                      FaultCase{"WrongSequence", with([](DriveFaults& f) { f.wrongSequence = true; }), false},
                      FaultCase{"WrongClass", with([](DriveFaults& f) { f.wrongClass = true; }), false},
                      FaultCase{"WrongCode", with([](DriveFaults& f) { f.wrongCode = true; }), false},
                      FaultCase{"WrongTarget", with([](DriveFaults& f) { f.wrongTarget = true; }), false},
                      FaultCase{"FailureStatus", with([](DriveFaults& f) { f.replyStatus = 0x42; }), false},
                      FaultCase{"IdentifyOnly", with([](DriveFaults& f) { f.identifyFails = true; }), true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Reads before the answering read show the request; a reply once shown
// stays, even when the fault is set anew.
TEST_F(LibrarySession, ReadsBeforeTheAnsweringReadShowTheRequest) {
    DriveSet set = mirrorScenario();
    set.setFaults(1, with([](DriveFaults& f) { f.answerOnRead = 2; }));
    install(set);
    auto drive = OpenPhysicalDrive(1);
    const uint8_t command[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
    // Writes the command without waiting for the reply, so the reads below are the first ones and
    // can be counted one by one.
    ASSERT_TRUE(WriteCommand(drive.get(), kCommandSector * 512, 77, command, sizeof command));
    EXPECT_EQ(readSector(*drive, kCommandSector)[wire::kFrameStatus], wire::kStatusRequest);
    EXPECT_EQ(readSector(*drive, kCommandSector)[wire::kFrameStatus], wire::kStatusSuccess);
    EXPECT_EQ(readSector(*drive, kCommandSector)[wire::kFrameStatus], wire::kStatusSuccess);

    backend->modify([](DriveSet& s) { s.setFaults(1, with([](DriveFaults& f) { f.answerOnRead = 5; })); });
    EXPECT_EQ(readSector(*drive, kCommandSector)[wire::kFrameStatus], wire::kStatusSuccess);
}

// The fault loses one configuration block: it changes nothing and is not
// answered; other frames are answered as ever.
TEST_F(LibrarySession, ADroppedConfigurationBlockChangesNothingOnce) {
    DriveSet set = mirrorScenario();
    set.setFaults(2, with([](DriveFaults& f) { f.dropNextConfiguration = true; }));
    install(set);
    auto drive = OpenPhysicalDrive(2);
    const uint8_t status[] = {wire::kCmdGetStatus.cls, wire::kCmdGetStatus.code};
    // A frame of another kind must not use up the fault, which has to be still armed for the block
    // below.
    EXPECT_TRUE(sendAt(drive.get(), kCommandSector, status, sizeof status));

    // The first five bytes are operation, RAID number, index, an unused zero and port. Naming one
    // member is enough to delete the whole Mirror.
    uint8_t deleteMirror[wire::kConfigBlockSize] = {wire::kOpDelete, 0, 0, 0, 1};  // its member on port 1
    ASSERT_TRUE(WriteConfigBlock(drive.get(), kCommandSector, deleteMirror, 0));
    EXPECT_EQ(readSector(*drive, kCommandSector)[wire::kFrameStatus], wire::kStatusRequest) << "no reply";
    // The snapshot shows the Mirror untouched and the fault disarmed, so the identical block sent
    // next gets through.
    const DriveSet after = backend->snapshot();
    EXPECT_TRUE(after.controller(0).raids[0].used());
    EXPECT_FALSE(after.drive(2).faults.dropNextConfiguration);

    ASSERT_TRUE(WriteConfigBlock(drive.get(), kCommandSector, deleteMirror, 0));
    EXPECT_FALSE(backend->snapshot().controller(0).raids[0].used()) << "the next block is carried out";
}

TEST_F(LibrarySession, IdentifyFaultFailsOnlyIdentify) {
    DriveSet set = mirrorScenario();
    set.setFaults(0, with([](DriveFaults& f) { f.identifyFails = true; }));
    install(set);
    auto drive = OpenPhysicalDrive(0);
    ASSERT_TRUE(drive);
    EXPECT_FALSE(identify(*drive));
    // The helper itself expects the read to succeed, which shows that reading still works.
    readSector(*drive, 0);
    // The failed request is counted, and opening the drive added none of its own.
    EXPECT_EQ(backend->counters(0).identifies, 1);
}

TEST_F(LibrarySession, AnUnreadableSectorFailsOnlyTheReadsThatTakeItIn) {
    DriveSet set = mirrorScenario();
    set.setFaults(0, with([](DriveFaults& f) { f.unreadableSectors = {1}; }));
    install(set);
    auto drive = OpenPhysicalDrive(0);
    ASSERT_TRUE(drive);
    struct Read {
        int64_t offset;
        size_t length;
        bool succeeds;
    };
    // Sector 1 covers bytes 512 to 1023. One byte at 511 lies just before it and succeeds, two
    // bytes from 511 reach into it and fail, and two from 1023 begin on its last byte and fail. A
    // read that touches the sector fails as a whole.
    const Read reads[] = {
        {0, 512, true}, {512, 512, false}, {1024, 512, true}, {0, 1024, false},
        {511, 1, true}, {511, 2, false},   {1023, 2, false},
    };
    std::vector<uint8_t> buffer(1024);
    for (const Read& r : reads)
        EXPECT_EQ(drive->readAt(r.offset, buffer.data(), r.length), r.succeeds) << r.offset << "+" << r.length;
    const Sector data{};
    EXPECT_TRUE(drive->writeAt(512, data.data(), data.size())) << "the sector still takes writes";
    EXPECT_TRUE(OpenPhysicalDrive(2)->readAt(512, buffer.data(), 512)) << "faults belong to one drive";
}

}  // namespace
}  // namespace emu::test
