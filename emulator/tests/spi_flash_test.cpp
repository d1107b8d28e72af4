// The controller's serial flash behind CmdSpiTransfer, as a NOR flash chip
// behaves: program and erase need write enable, a program only clears bits
// and stays within its page, and requests it does not know are refused.
#include <functional>

#include "emulator_fixture.h"

namespace emu::test {
namespace {

using namespace corvan;
using namespace corvan::wire;

constexpr uint32_t kMbrCommandSector = 62;  // the drives' first partition starts at 63

using Block = std::array<uint8_t, kSpiBlockSize>;

// Builds one transfer block: everything not set stays zero and the length field follows
// data.size(). The copy into the block has no bounds check, so data must fit between kSpiData and
// the block's end.
Block Request(const SpiOperation& op, bool writeEnable, uint32_t address = 0, std::vector<uint8_t> data = {}) {
    Block block{};
    block[kSpiControl0] = op.control0;
    block[kSpiControl1] = op.control1;
    block[kSpiOpcode] = op.opcode;
    block[kSpiHasPrefix] = writeEnable ? 1 : 0;
    block[kSpiPrefixOpcode] = writeEnable ? kSpiWriteEnable : 0;
    putU16(block.data() + kSpiLength, static_cast<uint16_t>(data.size()));
    putU32(block.data() + kSpiAddress, address);
    std::copy(data.begin(), data.end(), block.begin() + kSpiData);
    return block;
}

class SpiFlashTest : public LibrarySession {
protected:
    void SetUp() override {
        LibrarySession::SetUp();
        DriveSet set = mirrorScenario();
        // With no busy polls, a test can send requests back to back; ProgramWhileBusyIsIgnored
        // raises the count itself.
        set.controller(0).flash.programBusyPolls = 0;
        set.controller(0).flash.eraseBusyPolls = 0;
        // 0xF0 is neither erased (0xFF) nor fully programmed (0x00), so a wrongly accepted erase
        // or program of byte 0 would show.
        set.controller(0).flash.pages[0] = std::vector<uint8_t>(kFlashPageSize, 0xF0);
        install(set);
        drive = OpenPhysicalDrive(1);
    }
    bool send(Block block) { return SpiCommand(drive.get(), kMbrCommandSector, block.data(), 1); }
    // Each call takes a new snapshot, so call it after the request whose effect is checked.
    SpiFlash flash() { return backend->snapshot().controller(0).flash; }

    std::unique_ptr<OpenDrive> drive;
};

TEST_F(SpiFlashTest, ProgramAndEraseWithoutWriteEnableAreIgnored) {
    // The transfer itself succeeds although the chip ignores the command, so only the flash
    // contents and the program log can tell.
    EXPECT_TRUE(send(Request(kSpiPageProgram, false, 0, {0x00})));
    EXPECT_TRUE(send(Request(kSpiChipErase, false)));
    EXPECT_EQ(flash().byteAt(0), 0xF0);
    EXPECT_TRUE(flash().programs.empty());
}

TEST_F(SpiFlashTest, ProgramClearsBitsAndWrapsWithinItsPage) {
    // Three bytes from 0xFE land on 0xFE, 0xFF and, wrapped, 0x00. Each held 0xF0, and 0xF0 & 0x0F
    // is 0x00.
    ASSERT_TRUE(send(Request(kSpiPageProgram, true, 0xFE, {0x0F, 0x0F, 0x0F})));
    const SpiFlash f = flash();
    EXPECT_EQ(f.byteAt(0xFE), 0x00);
    EXPECT_EQ(f.byteAt(0xFF), 0x00);
    EXPECT_EQ(f.byteAt(0x00), 0x00) << "the third byte wrapped to the page start";
    EXPECT_EQ(f.byteAt(0x100), 0xFF) << "the next page is untouched";
}

TEST_F(SpiFlashTest, ProgramWhileBusyIsIgnored) {
    backend->modify([](DriveSet& s) { s.controller(0).flash.programBusyPolls = 2; });
    ASSERT_TRUE(send(Request(kSpiPageProgram, true, 0x200, {0x01})));
    // This arrives while the first program is still busy, so 0x201 keeps its erased 0xFF.
    ASSERT_TRUE(send(Request(kSpiPageProgram, true, 0x201, {0x02})));
    EXPECT_EQ(flash().read(0x200, 2), (std::vector<uint8_t>{0x01, 0xFF}));
}

struct RefusedCase {
    const char* name;
    std::function<Block()> request;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RefusedCase's namespace.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SpiRefused : public SpiFlashTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SpiRefused, GetsAFailureStatus) {
    EXPECT_FALSE(send(GetParam().request()));
    // A refused request must also leave the page alone: an erase would give 0xFF here.
    EXPECT_EQ(flash().byteAt(0), 0xF0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpiRefused,
    ::testing::Values(
        RefusedCase{"WrongControlBytes",
                    [] {
                        // Starts from a valid erase so that the one changed byte is the sole
                        // reason for refusal.
                        Block b = Request(kSpiChipErase, true);
                        b[kSpiControl1] = 0x01;
                        return b;
                    }},
        RefusedCase{"UnknownOpcode", [] { return Request({0x31, 0x00, 0x60}, true); }},
        RefusedCase{"ReadLongerThanTheBlock",
                    [] {
                        Block b = Request(kSpiRead, false);
                        // Overwrites the length that Request took from the empty data, claiming
                        // one byte more than a block can carry.
                        putU16(b.data() + kSpiLength, kSpiDataSize + 1);
                        return b;
                    }},
        RefusedCase{"ProgramLongerThanAPage",
                    [] { return Request(kSpiPageProgram, true, 0, std::vector<uint8_t>(kSpiPageSize + 1)); }},
        RefusedCase{"ProgramPastTheEnd", [] { return Request(kSpiPageProgram, true, 1u << 20, {0x00}); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace emu::test
