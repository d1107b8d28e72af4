// The firmware update against the emulated controller's serial flash.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <numeric>
#include <vector>

#include "emulated_library.h"
#include "firmware_update.h"
#include "scan.h"

namespace corvan {
namespace {

using test::Disk;
using test::EmulatedLibrary;

namespace image = firmware_image;

// Status byte 0 of the controller of these tests; byte 1 (the mode bits)
// differs from it, so reading the variant from the wrong byte shows.
constexpr uint8_t kFirstStatusByte = 0x03;

// A well-formed image of `length` bytes for the emulated controller.
std::vector<uint8_t> Image(size_t length) {
    // Byte i starts as (7 + i) mod 256, for example 51 at i = 300, so a byte written to the wrong
    // place within a page shows up on read-back. The header fields overwrite this pattern
    // afterwards and are stored by index without a check, so `length` must cover the whole header.
    std::vector<uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), uint8_t{7});
    for (size_t i = 0; i < std::size(image::kIdentifierBytes); ++i) bytes[image::kIdentifierBytes[i]] = image::kIdentifier[i];
    for (size_t i = 0; i < std::size(image::kFixedBytes); ++i) bytes[image::kFixedBytes[i]] = image::kFixedValues[i];
    // The variant is derived from the same status byte that SetUp gives the emulated controller;
    // the two must change together or a well-formed image is refused with kUpdateWrongVariant.
    bytes[image::kVariant] = image::VariantFor(kFirstStatusByte);
    // The counting pattern leaves non-zero bytes here, and the update refuses an image whose
    // reserved word is not zero.
    wire::putU16(bytes.data() + image::kReservedAt, 0);
    wire::putU32(bytes.data() + image::kSignatureAt, wire::kSignatureWord);
    return bytes;
}

// What the update reports while it waits for the flash.
std::vector<uint32_t> g_progressWhileWaiting;
// Results are and-ed into this flag, so a single late answer keeps it false until a test sets it
// back to true.
bool g_progressReadWithoutWaiting = true;

// Installed through SetSleepHook, so it runs where the update pauses between polls of the flash
// and samples the progress at that moment.
void NoteProgress(unsigned) {
    g_progressWhileWaiting.push_back(GetUpdateProgress());
    // Another thread asks too, while the update holds the drives.
    auto asked = std::async(std::launch::async, GetUpdateProgress);
    // The time limit turns a progress call that waits for the update into a failed check. The
    // future comes from std::async, so its destructor joins the call and the second thread never
    // outlives this hook.
    g_progressReadWithoutWaiting &= asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

class FirmwareUpdate : public EmulatedLibrary {
protected:
    void SetUp() override {
        EmulatedLibrary::SetUp();
        emu::DriveSet set = test::SystemDiskAndController();
        // The disk is presented as physical drive 1, the number that later tests use to open the
        // controller's drive or to make it fall silent.
        set.plugDisk(0, 0, Disk("DISK-0"), 1);
        set.controller(0).status.firstStatusByte = kFirstStatusByte;
        // Guards the premise of the variant check: with equal bytes, a read from the wrong status
        // byte would go unnoticed.
        ASSERT_NE(set.controller(0).status.modeBits, kFirstStatusByte);
        // Small busy counts make the ordinary update go through its waiting loops; the flash cases
        // below replace them to reach the limits.
        set.controller(0).flash.eraseBusyPolls = 2;
        set.controller(0).flash.programBusyPolls = 1;
        install(set);
        ASSERT_EQ(EnumerateControllers(nullptr), 1);
        // Enumeration opens drives itself, so the counters are cleared last and tests can compare
        // them with zero.
        backend.resetCounters();
    }
    void flash(const std::function<void(emu::SpiFlash&)>& change) {
        backend.modify([&](emu::DriveSet& s) { change(s.controller(0).flash); });
    }
    // Returns a copy, so a value taken before an update does not show what the update wrote.
    emu::SpiFlash flashNow() { return now().controller(0).flash; }
    int32_t update(const std::vector<uint8_t>& bytes) {
        return UpdateFirmware(0, 0, static_cast<int32_t>(bytes.size()), bytes.data());
    }
};

TEST_F(FirmwareUpdate, WritesTheImageInPagesAndReportsProgress) {
    // Without a busy erase the hook runs for the page waits alone; erase waits would add entries
    // to the recorded progress.
    flash([](emu::SpiFlash& f) { f.eraseBusyPolls = 0; });
    g_progressWhileWaiting.clear();
    g_progressReadWithoutWaiting = true;
    SetSleepHook(NoteProgress);
    // 1000 bytes make three full pages and one of 1000 - 768 = 232. The progress drops fractions:
    // 256 of 1000 bytes is 25, 512 is 51 and 768 is 76.
    const std::vector<uint8_t> bytes = Image(1000);

    EXPECT_EQ(update(bytes), kUpdateSucceeded);

    const emu::SpiFlash f = flashNow();
    const std::vector<emu::FlashProgram> pages = {{0, 256}, {256, 256}, {512, 256}, {768, 232}};
    EXPECT_EQ(f.programs, pages);
    EXPECT_EQ(f.read(0, 1000), bytes);
    EXPECT_EQ(f.byteAt(1000), 0xFF) << "nothing written past the image";
    // One wait after each page: the progress of the pages before it.
    EXPECT_EQ(g_progressWhileWaiting, (std::vector<uint32_t>{0, 25, 51, 76}));
    EXPECT_EQ(GetUpdateProgress(), 100u);
    EXPECT_TRUE(g_progressReadWithoutWaiting);
}

TEST_F(FirmwareUpdate, ErasesWhatTheFlashHeldBefore) {
    // Page 100 starts at byte 25600, far beyond the 300-byte image, so it can return to 0xFF only
    // if the erase covers more than the pages being written.
    flash([](emu::SpiFlash& f) { f.pages[100] = std::vector<uint8_t>(emu::kFlashPageSize, 0x00); });
    EXPECT_EQ(update(Image(300)), kUpdateSucceeded);
    EXPECT_EQ(flashNow().byteAt(100 * emu::kFlashPageSize), 0xFF);
}

// One way to damage a valid image and the code expected for it. Failures of the identifier or
// length need no controller; the other checks come after the drive has been opened.
struct HeaderCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    int32_t code;
    bool drivesTouched;  // false: refused before any drive is opened
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class FirmwareHeader : public FirmwareUpdate, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(FirmwareHeader, IsRefusedBeforeTheFlashIsErased) {
    // Stands for the old firmware: an erase would turn these bytes into 0xFF, so 0x11 afterwards
    // shows that the refusal came first.
    flash([](emu::SpiFlash& f) { f.pages[0] = std::vector<uint8_t>(emu::kFlashPageSize, 0x11); });
    std::vector<uint8_t> bytes = Image(600);
    GetParam().spoil(bytes);

    // The empty case passes a null pointer with length 0, so the length has to be checked before
    // the data is read.
    EXPECT_EQ(UpdateFirmware(0, 0, static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data()),
              GetParam().code);

    EXPECT_EQ(flashNow().byteAt(0), 0x11) << "the old firmware is still there";
    if (!GetParam().drivesTouched) {
        EXPECT_EQ(backend.totalCounters(), emu::DriveCounters{});
    }
    EXPECT_EQ(GetUpdateProgress(), 0u);
}

// Flipping a bit with ^= changes the byte whatever its valid value is. The short image is one byte
// below the header size, the largest length that must be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareHeader,
    ::testing::Values(
        HeaderCase{"IdentifierByte0", [](auto& b) { b[0] ^= 1; }, kUpdateNotAnImage, false},
        HeaderCase{"IdentifierByte1", [](auto& b) { b[1] ^= 1; }, kUpdateNotAnImage, false},
        HeaderCase{"IdentifierByte3", [](auto& b) { b[3] ^= 1; }, kUpdateNotAnImage, false},
        HeaderCase{"Empty", [](auto& b) { b.clear(); }, kUpdateNotAnImage, false},
        HeaderCase{"ShorterThanItsHeader", [](auto& b) { b.resize(image::kHeaderSize - 1); }, kUpdateNotAnImage,
                   false},
        HeaderCase{"OtherVariant", [](auto& b) { b[image::kVariant] ^= 0x10; }, kUpdateWrongVariant, true},
        HeaderCase{"OtherSignature", [](auto& b) { b[image::kSignatureAt] ^= 1; }, kUpdateWrongSignature, true},
        HeaderCase{"FixedByte5", [](auto& b) { b[5] ^= 1; }, kUpdateWrongHeader, true},
        HeaderCase{"FixedByte11", [](auto& b) { b[11] ^= 1; }, kUpdateWrongHeader, true},
        HeaderCase{"ReservedWord", [](auto& b) { b[image::kReservedAt + 1] = 1; }, kUpdateReservedNotZero, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(FirmwareUpdate, NegativeLengthIsNoImage) {
    // The image itself is valid, so the refusal can come from the length alone.
    const std::vector<uint8_t> bytes = Image(600);
    EXPECT_EQ(UpdateFirmware(0, 0, -1, bytes.data()), kUpdateNotAnImage);
    EXPECT_EQ(backend.totalCounters(), emu::DriveCounters{});
}

// `setUp` runs after the fixture's SetUp and overrides its flash settings for one update of a
// valid image.
struct FlashCase {
    const char* name;
    std::function<void(emu::SpiFlash&)> setUp;
    int32_t code;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class FlashBehaviour : public FirmwareUpdate, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashBehaviour, GivesItsCode) {
    flash(GetParam().setUp);
    EXPECT_EQ(update(Image(1000)), GetParam().code);
}

// The pairs pin both polling limits: an erase may be busy for 1000 polls but not 1001, a page for
// 50 but not 51. An unreadable status counts as an erase that did not finish, not as a refused
// erase command.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashBehaviour,
    ::testing::Values(
        FlashCase{"EraseReadyOnTheLastPoll", [](auto& f) { f.eraseBusyPolls = 1000; }, kUpdateSucceeded},
        FlashCase{"EraseBusyTooLong", [](auto& f) { f.eraseBusyPolls = 1001; }, kUpdateEraseNotFinished},
        FlashCase{"PageReadyOnTheLastPoll", [](auto& f) { f.programBusyPolls = 50; }, kUpdateSucceeded},
        FlashCase{"PageBusyTooLong", [](auto& f) { f.programBusyPolls = 51; }, kUpdateProgramFailed},
        FlashCase{"EraseFails", [](auto& f) { f.failingOpcode = wire::kSpiChipErase.opcode; }, kUpdateEraseFailed},
        FlashCase{"StatusUnreadable", [](auto& f) { f.failingOpcode = wire::kSpiReadStatus.opcode; },
                  kUpdateEraseNotFinished},
        FlashCase{"PageProgramFails", [](auto& f) { f.failingOpcode = wire::kSpiPageProgram.opcode; },
                  kUpdateProgramFailed}),
    [](const auto& info) { return info.param.name; });

TEST_F(FirmwareUpdate, ControllerThatCannotBeReachedGivesNine) {
    const std::vector<uint8_t> bytes = Image(600);
    // Enumeration recorded index 0 alone, so none of these indexes leads to a controller.
    for (int controller : {-1, 1, 4})
        EXPECT_EQ(UpdateFirmware(controller, 0, 600, bytes.data()), kUpdateNoAnswer) << controller;
    // Now the index is valid but the drive behind it stays silent, which has to give the same
    // code.
    change([](emu::DriveSet& s) {
        emu::DriveFaults silent;
        silent.answerOnRead = 0;
        s.setFaults(1, silent);
    });
    EXPECT_EQ(update(bytes), kUpdateNoAnswer);
}

TEST_F(FirmwareUpdate, SpiOperationsAtTheCommandSector) {
    const std::vector<uint8_t> bytes = Image(1000);
    ASSERT_EQ(update(bytes), kUpdateSucceeded);
    const auto drive = OpenPhysicalDrive(1);
    const auto sector = static_cast<uint32_t>(LocateCommandSector(drive.get()));

    std::vector<uint8_t> read(wire::kSpiDataSize);
    // Offset 300 lies inside the second page, so the read address need not be a multiple of the
    // page size.
    ASSERT_TRUE(SpiRead(drive.get(), sector, 300, static_cast<uint16_t>(read.size()), read.data()));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 300));
    // One byte over each limit is refused; `read` holds exactly kSpiDataSize bytes, so a larger
    // read would overrun it.
    EXPECT_FALSE(SpiRead(drive.get(), sector, 0, wire::kSpiDataSize + 1, read.data()));
    EXPECT_FALSE(SpiPageProgram(drive.get(), sector, 0, bytes.data(), wire::kSpiPageSize + 1));

    // A page program only clears bits; the status shows busy until the chip is done.
    const uint8_t zero[4] = {};
    // 0x2000 is byte 8192, past the 1000-byte image, so the area is still erased and can be
    // programmed without another erase.
    ASSERT_TRUE(SpiPageProgram(drive.get(), sector, 0x2000, zero, sizeof zero));
    // The fixture sets one busy poll per page program: the first status read shows busy, the
    // second ready.
    uint8_t status = 0;
    ASSERT_TRUE(SpiReadStatus(drive.get(), sector, &status));
    EXPECT_EQ(status & wire::kSpiBusyBit, wire::kSpiBusyBit);
    ASSERT_TRUE(SpiReadStatus(drive.get(), sector, &status));
    EXPECT_EQ(status & wire::kSpiBusyBit, 0);
    EXPECT_EQ(flashNow().read(0x2000, 5), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF}));
}

}  // namespace
}  // namespace corvan
