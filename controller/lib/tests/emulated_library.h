// The library over an emulated drive set, as the program starts it, and
// small builders for the drive layouts the scan and query tests need.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "corvan_wire.h"
#include "drive_access.h"
#include "drive_set.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "transport.h"

namespace corvan::test {

// A field of a packed record by value: the test macros bind references,
// which a packed field must not have.
template <typename T>
T Val(T value) {
    return value;
}

inline emu::DiskSpec Disk(const std::string& serial, uint64_t units = 14901, const std::string& model = "EMU SATA DISK") {
    emu::DiskSpec wanted;
    wanted.model = model;
    wanted.serial = serial;
    wanted.sectors = units * emu::kUnitSectors + 1234;
    return wanted;
}

inline emu::DiskSpec DiskWithSignature(const std::string& serial, uint32_t signature) {
    emu::DiskSpec wanted = Disk(serial);
    wanted.layout.diskSignature = signature;
    return wanted;
}

// A GPT disk whose disk GUID is made up from `seed`.
inline emu::DiskSpec GptDisk(const std::string& serial, uint32_t seed) {
    emu::DiskSpec wanted = DiskWithSignature(serial, seed);
    wanted.layout.scheme = emu::PartitionScheme::Gpt;
    wanted.layout.firstLba = 2048;
    return wanted;
}

// A plain system disk at drive 0 and one controller with empty ports.
inline emu::DriveSet SystemDiskAndController() {
    emu::DriveSet set;
    set.addPlainDisk(Disk("SYSTEM"), 0);
    set.addController();
    return set;
}

// A drive set from a layout string, one character per drive number: '.'
// empty, 'P' a plain disk, 'A'-'E' a single disk of controller 0-4 on its
// next free port, presented at that drive number.
inline emu::DriveSet LayoutSet(const std::string& layout) {
    emu::DriveSet set;
    std::map<int, int> nextPort;
    for (size_t n = 0; n < layout.size(); ++n) {
        const char c = layout[n];
        const int number = static_cast<int>(n);
        if (c == 'P') set.addPlainDisk(Disk("PLAIN" + std::to_string(n)), number);
        if (c < 'A' || c > 'E') continue;
        const int controller = c - 'A';
        while (set.controllerCount() <= controller) set.addController();
        const int port = nextPort[controller]++;
        set.plugDisk(controller, port, Disk(std::string(1, c) + "-PORT" + std::to_string(port)), number);
        set.controller(controller).eventFlags = {};
    }
    return set;
}

// The non-zero sectors of every plain disk, by drive number. Equal before
// and after an operation means that the operation left every plain disk as
// it found it.
using DriveContents = std::map<uint64_t, emu::Sector>;

inline std::map<int, DriveContents> PlainDiskContents(const emu::DriveSet& set) {
    std::map<int, DriveContents> all;
    for (int n = 0; n < emu::kDriveCount; ++n) {
        if (set.drive(n).kind != emu::DriveKind::Plain) continue;
        const emu::SectorMedia* media = set.mediaOf(n);
        DriveContents& contents = all[n];
        for (const auto& [lba, sector] : media->storedSectors())
            if (sector != emu::Sector{}) contents[lba] = sector;
    }
    return all;
}

// Passes every request on to another backend; a test derives from it to
// watch or bend what it needs.
class ForwardingBackend : public DriveBackend {
public:
    explicit ForwardingBackend(DriveBackend& inner) : inner_(inner) {}

    std::unique_ptr<OpenDrive> open(int number) override { return opened(inner_.open(number)); }
    std::unique_ptr<OpenDrive> openPath(const std::string& path) override { return opened(inner_.openPath(path)); }
    std::string devicePath(int number) const override { return inner_.devicePath(number); }

protected:
    // Every drive that opens, before the library gets it.
    virtual std::unique_ptr<OpenDrive> opened(std::unique_ptr<OpenDrive> drive) { return drive; }

    DriveBackend& inner_;
};

inline unsigned g_sleptMs = 0;
inline void CountSleep(unsigned ms) { g_sleptMs += ms; }

class EmulatedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibraryState();
        SetCommandSignature(wire::kSignatureWord);
        g_sleptMs = 0;
        SetSleepHook(CountSleep);
        SetDriveBackend(&backend);
    }
    void TearDown() override {
        SetDriveBackend(nullptr);
        SetSleepHook(nullptr);
    }

    void install(const emu::DriveSet& set) {
        backend.modify([&](emu::DriveSet& s) { s = set; });
        backend.resetCounters();
    }
    void change(const std::function<void(emu::DriveSet&)>& what) { backend.modify(what); }
    emu::DriveSet now() { return backend.snapshot(); }

    static std::string PathOf(int number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

    emu::EmulatedBackend backend;
};

}  // namespace corvan::test
