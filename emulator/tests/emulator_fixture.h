// What the emulator tests share: a library session over an emulated
// backend, and small scenario builders.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "corvan_wire.h"
#include "drive_access.h"
#include "drive_set.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "transport.h"

namespace emu::test {

inline DiskSpec diskSpec(const std::string& model, const std::string& serial, uint64_t gigabytes = 500) {
    DiskSpec wanted;
    wanted.model = model;
    wanted.serial = serial;
    wanted.sectors = sectorsForGigabytes(gigabytes);
    return wanted;
}

// Drive 0 a plain system disk; controller 0 with a single disk on port 0
// (drive 1) and a Mirror of ports 1 and 2 in slot 0 (drive 2).
inline DriveSet mirrorScenario() {
    DriveSet set;
    set.addPlainDisk(diskSpec("SYSTEM DISK", "SYS0001"));
    const int c = set.addController();
    set.plugDisk(c, 0, diskSpec("DISK A", "SERIAL-A"));
    set.plugDisk(c, 1, diskSpec("DISK B", "SERIAL-B"));
    set.plugDisk(c, 2, diskSpec("DISK C", "SERIAL-C"));
    RaidSpec mirror = RaidSpec::onPorts(corvan::kLevelMirror, {1, 2});
    mirror.name = "Mirror One";
    mirror.serial = "MIRROR-1";
    set.createRaid(c, mirror);
    return set;
}

// The library over an emulated backend, as the program starts it.
class LibrarySession : public ::testing::Test {
protected:
    void SetUp() override {
        corvan::ResetLibraryState();
        corvan::SetCommandSignature(corvan::wire::kSignatureWord);
        corvan::BuildCrcTable();
        corvan::SetSleepHook([](unsigned) {});
    }
    void TearDown() override {
        corvan::SetDriveBackend(nullptr);
        corvan::SetSleepHook(nullptr);
    }

    void install(DriveSet set) {
        backend = std::make_unique<EmulatedBackend>(std::move(set));
        corvan::SetDriveBackend(backend.get());
    }

    // One command through a guarded exchange, as the drive scan sends it.
    bool guardedStatus(corvan::OpenDrive* drive, uint8_t out[500]) {
        bool answered = false;
        corvan::GuardedExchange(drive, [&](uint32_t sector) { answered = corvan::GetStatusBlock(drive, sector, out); });
        return answered;
    }

    std::unique_ptr<EmulatedBackend> backend;
};

// One command at a command sector; true when a valid reply came back.
inline bool sendAt(corvan::OpenDrive* drive, uint32_t sector, const uint8_t* command, size_t length) {
    uint8_t reply[corvan::wire::kReplyPayloadSize];
    return corvan::SendCommand(drive, int64_t{sector} * 512, command, length, reply, sizeof reply);
}

// The IDENTIFY DEVICE request as the drive scan sends it.
inline corvan::SMART_IN_PARAMS identifyRequest() {
    corvan::SMART_IN_PARAMS in{};
    in.bufferSize = 512;
    in.registers.sectorCount = 1;
    in.registers.driveHead = 0xA0;
    in.registers.command = corvan::kAtaIdentifyDevice;
    return in;
}

// IDENTIFY through an open drive: the 528-byte output, or nothing.
inline std::optional<std::array<uint8_t, corvan::kSmartOutSize>> identify(corvan::OpenDrive& drive) {
    std::array<uint8_t, corvan::kSmartOutSize> out{};
    if (!drive.smartReceive(identifyRequest(), out.data(), out.size())) return std::nullopt;
    return out;
}

inline Sector readSector(corvan::OpenDrive& drive, uint64_t lba) {
    Sector s{};
    EXPECT_TRUE(drive.readAt(static_cast<int64_t>(lba * kSectorBytes), s.data(), s.size()));
    return s;
}

}  // namespace emu::test
