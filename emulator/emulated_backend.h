// The drive-access backend over an emulated drive set, held in memory or in
// a state directory that several processes share (the manager and
// corvan-emu). It counts every operation per drive so that tests can assert
// the exact I/O the library does.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "drive_access.h"
#include "drive_set.h"
#include "state_file.h"

namespace emu {

struct DriveCounters {
    int opens = 0;         // drives opened
    int failedOpens = 0;   // open requests for a drive that is not there
    int reads = 0;         // readAt calls (the library moves one sector per call)
    int writes = 0;        // writeAt calls
    int identifies = 0;    // IDENTIFY requests through smartReceive

    DriveCounters& operator+=(const DriveCounters& other);
    bool operator==(const DriveCounters&) const = default;
};

class EmulatedBackend : public corvan::DriveBackend {
public:
    // A drive set in memory.
    explicit EmulatedBackend(DriveSet set = DriveSet{});
    // The drive set of a state directory: each open takes the directory's
    // lock (held until the last open drive closes) and reloads the state
    // when another process changed it; a close saves what changed.
    explicit EmulatedBackend(const std::filesystem::path& stateDir);

    std::unique_ptr<corvan::OpenDrive> open(int number) override;
    std::unique_ptr<corvan::OpenDrive> openPath(const std::string& path) override;
    std::string devicePath(int number) const override;
    // The emulated system runs from drive 0.
    bool systemDiskSignature(uint8_t out[4]) override;
    bool systemDiskLba1(uint8_t out[512]) override;

    // Changes the drive set (under the directory's lock, saved afterwards).
    void modify(const std::function<void(DriveSet&)>& change);
    // A copy of the drive set as it stands now.
    DriveSet snapshot();

    DriveCounters counters(int number) const;
    DriveCounters totalCounters() const;
    void resetCounters();

private:
    friend class EmulatedDrive;

    // Brackets every access to the set; with a directory, the first begin
    // locks and loads and the last end saves and unlocks.
    void beginAccess();
    void endAccess();

    bool readSystemDiskSector(uint64_t lba, Sector& out);
    bool read(int number, int64_t offset, void* buffer, size_t length);
    bool write(int number, int64_t offset, const void* buffer, size_t length);
    bool smartReceive(int number, const corvan::SMART_IN_PARAMS& in, uint8_t* out, size_t outSize);
    void close();

    mutable std::recursive_mutex mutex_;
    DriveSet set_;
    std::optional<StateDirectory> dir_;
    std::optional<StateDirectory::Lock> lock_;
    int accessDepth_ = 0;
    FileStamp loadedStamp_;
    uint64_t savedChanges_ = 0;
    std::string lastOpenError_;  // the state's fault last told on stderr
    std::array<DriveCounters, kDriveCount> counters_{};
};

// The environment variable that names the manager's state directory.
constexpr const char* kStateDirVariable = "CORVAN_EMULATOR";

// A backend over the state directory that CORVAN_EMULATOR names; null when
// the variable is not set or empty.
std::unique_ptr<EmulatedBackend> backendFromEnvironment();

}  // namespace emu
