/*
 * Serves the emulated drive set to the library as openable drives, either purely in memory or
 * backed by a state directory. A successful open starts an access that lasts until the returned
 * handle is destroyed; the handle forwards its I/O to the backend, which works on one shared drive
 * set. With a state directory, the first of several overlapping accesses takes the lock file and
 * loads newer state, and the last one saves changes and releases the lock. The mutex must be
 * recursive, since methods that hold it call others that take it again.
 */
#include "emulated_backend.h"

#include <cstdio>
#include <cstring>

#include "drive_io.h"
#include "environment.h"
#include "files.h"

namespace emu {

namespace {

constexpr const char* kDevicePrefix = "\\\\.\\PhysicalDrive";

void reportError(const std::exception& e) { std::fprintf(stderr, "corvan emulator: %s\n", e.what()); }

// Runs one drive operation: an error of the drive set fails the operation
// and is told on stderr; it never reaches the library.
template <class Operation>
bool failingOnError(Operation operation) {
    try {
        return operation();
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
}

}  // namespace

DriveCounters& DriveCounters::operator+=(const DriveCounters& other) {
    opens += other.opens;
    failedOpens += other.failedOpens;
    reads += other.reads;
    writes += other.writes;
    identifies += other.identifies;
    return *this;
}

// One open drive of the backend; the backend must outlive it.
class EmulatedDrive : public corvan::OpenDrive {
public:
    EmulatedDrive(EmulatedBackend& backend, int number) : backend_(backend), number_(number) {}
    // Pairs with the beginAccess of the open that created this handle; destroying the last handle
    // is what triggers the save.
    ~EmulatedDrive() override { backend_.close(); }

    bool readAt(int64_t offset, void* buffer, size_t length) override {
        return backend_.read(number_, offset, buffer, length);
    }
    bool writeAt(int64_t offset, const void* buffer, size_t length) override {
        return backend_.write(number_, offset, buffer, length);
    }
    bool smartReceive(const corvan::SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) override {
        return backend_.smartReceive(number_, in, out, outSize);
    }

private:
    EmulatedBackend& backend_;
    int number_;
};

EmulatedBackend::EmulatedBackend(DriveSet set) : set_(std::move(set)) {}

EmulatedBackend::EmulatedBackend(const std::filesystem::path& stateDir) : dir_(stateDir) {}

// Nested accesses only raise the depth, so they share the lock and the loaded set of the outermost
// one. A failure takes the depth back down, so the caller must not call endAccess after a throw.
void EmulatedBackend::beginAccess() {
    if (accessDepth_++ > 0 || !dir_) return;
    try {
        lock_.emplace(dir_->path() / "lock");
        // Taken under the lock, so that the stamp belongs to the state that is then loaded. An
        // equal stamp keeps the set already in memory.
        const FileStamp stamp = dir_->stamp();
        if (!(stamp == loadedStamp_)) {
            set_ = dir_->load();
            loadedStamp_ = stamp;
            // The loaded set brings its own change count, so the baseline for "unsaved" has to be
            // taken anew.
            savedChanges_ = set_.changeCount();
        }
    } catch (...) {
        lock_.reset();
        --accessDepth_;
        throw;
    }
}

void EmulatedBackend::endAccess() {
    // With two drives open the depth is 2: the first close leaves 1 and returns, the second
    // reaches 0 and saves.
    if (--accessDepth_ > 0 || !dir_) return;
    try {
        if (set_.changeCount() != savedChanges_) {
            dir_->save(set_);
            // Without the new stamp, the next access would take this backend's own save for a
            // foreign change and load it again.
            loadedStamp_ = dir_->stamp();
            savedChanges_ = set_.changeCount();
        }
    } catch (...) {
        // The depth has already dropped, so the lock must go too even though the save failed.
        // savedChanges_ keeps its old value, which leaves the changes marked as unsaved.
        lock_.reset();
        throw;
    }
    lock_.reset();
}

std::unique_ptr<corvan::OpenDrive> EmulatedBackend::open(int number) {
    std::lock_guard guard(mutex_);
    if (number < 0 || number >= kDriveCount) return nullptr;
    try {
        beginAccess();
    } catch (const std::exception& e) {  // a damaged or unreadable state: no drive at all
        // Told once, not for every drive of every scan.
        if (lastOpenError_ != e.what()) reportError(e);
        lastOpenError_ = e.what();
        ++counters_[number].failedOpens;
        return nullptr;
    }
    // After a good access the same error counts as new and is reported again.
    lastOpenError_.clear();
    if (set_.drive(number).kind == DriveKind::Empty) {
        ++counters_[number].failedOpens;
        // No handle is created here to end the access, so it has to end now or the lock would stay
        // held.
        close();
        return nullptr;
    }
    ++counters_[number].opens;
    return std::make_unique<EmulatedDrive>(*this, number);
}

std::unique_ptr<corvan::OpenDrive> EmulatedBackend::openPath(const std::string& path) {
    const std::string prefix = kDevicePrefix;
    // Leaves one or two characters after the prefix, so the stoi below cannot overflow.
    if (path.size() <= prefix.size() || path.size() > prefix.size() + 2 || path.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    const std::string digits = path.substr(prefix.size());
    // Refuses a leading zero: "7" is accepted, "07" is not. "16" passes here, and open turns it
    // down as out of range.
    if (digits.find_first_not_of("0123456789") != std::string::npos || (digits.size() > 1 && digits[0] == '0'))
        return nullptr;
    return open(std::stoi(digits));
}

std::string EmulatedBackend::devicePath(int number) const { return kDevicePrefix + std::to_string(number); }

// Opens drive 0 for just this one sector, so each call shows up in that drive's counters as an
// open, and as a read if the open succeeds.
bool EmulatedBackend::readSystemDiskSector(uint64_t lba, Sector& out) {
    const std::unique_ptr<corvan::OpenDrive> drive = open(0);
    return drive && drive->readAt(static_cast<int64_t>(lba * kSectorBytes), out.data(), out.size());
}

bool EmulatedBackend::systemDiskSignature(uint8_t out[4]) {
    Sector lba0{};
    if (!readSystemDiskSector(0, lba0)) return false;
    std::memcpy(out, lba0.data() + corvan::kDiskSignatureOffset, 4);
    return true;
}

bool EmulatedBackend::systemDiskLba1(uint8_t out[512]) {
    Sector lba1{};
    if (!readSystemDiskSector(1, lba1)) return false;
    std::memcpy(out, lba1.data(), lba1.size());
    return true;
}

void EmulatedBackend::close() {
    std::lock_guard guard(mutex_);
    try {
        endAccess();
    } catch (const std::exception& e) {  // runs in a destructor: report, never throw
        reportError(e);
    }
}

bool EmulatedBackend::read(int number, int64_t offset, void* buffer, size_t length) {
    std::lock_guard guard(mutex_);
    ++counters_[number].reads;
    return failingOnError([&] { return readDrive(set_, number, offset, static_cast<uint8_t*>(buffer), length); });
}

// Changes stay in memory until the last open handle closes; only then does endAccess write them to
// the state directory.
bool EmulatedBackend::write(int number, int64_t offset, const void* buffer, size_t length) {
    std::lock_guard guard(mutex_);
    ++counters_[number].writes;
    return failingOnError([&] { return writeDrive(set_, number, offset, static_cast<const uint8_t*>(buffer), length); });
}

bool EmulatedBackend::smartReceive(int number, const corvan::SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) {
    std::lock_guard guard(mutex_);
    // Counted before the checks, so refused requests are included.
    ++counters_[number].identifies;
    if (in.registers.command != corvan::kAtaIdentifyDevice || in.bufferSize != corvan::kIdentifyDataSize ||
        !out || outSize < corvan::kSmartOutSize)
        return false;
    // Identify data goes to a local sector first, so a failure leaves the caller's buffer
    // untouched.
    Sector data;
    if (!failingOnError([&] { return identifyDrive(set_, number, data); })) return false;
    std::memset(out, 0, corvan::kSmartOutHeaderSize);
    std::memcpy(out, &in.bufferSize, sizeof in.bufferSize);  // the header's buffer size
    std::memcpy(out + corvan::kSmartOutHeaderSize, data.data(), data.size());
    return true;
}

// Runs a change as one access and passes its exceptions on to the caller. While a drive is open,
// the result is saved only when the last handle closes.
void EmulatedBackend::modify(const std::function<void(DriveSet&)>& change) {
    std::lock_guard guard(mutex_);
    beginAccess();
    DriveSet before = set_;
    try {
        change(set_);
        // Changes made through the references from drive() and controller() are not counted, and
        // endAccess would skip the save without this.
        set_.noteChange();
    } catch (...) {
        set_ = std::move(before);  // a change that fails part way leaves nothing behind
        // close rather than endAccess: a save error is only reported and cannot replace the
        // exception being rethrown.
        close();
        throw;
    }
    endAccess();
}

DriveSet EmulatedBackend::snapshot() {
    std::lock_guard guard(mutex_);
    beginAccess();
    DriveSet copy = set_;
    close();
    return copy;
}

// An out-of-range number gives zero counters.
DriveCounters EmulatedBackend::counters(int number) const {
    std::lock_guard guard(mutex_);
    return number >= 0 && number < kDriveCount ? counters_[number] : DriveCounters{};
}

DriveCounters EmulatedBackend::totalCounters() const {
    std::lock_guard guard(mutex_);
    DriveCounters total;
    for (const DriveCounters& c : counters_) total += c;
    return total;
}

void EmulatedBackend::resetCounters() {
    std::lock_guard guard(mutex_);
    counters_ = {};
}

// Null when the variable is unset or empty, so the caller must check the result.
std::unique_ptr<EmulatedBackend> backendFromEnvironment() {
    const auto dir = corvan::EnvironmentValue(kStateDirVariable);
    if (!dir || dir->empty()) return nullptr;
    return std::make_unique<EmulatedBackend>(corvan::PathFromUtf8(*dir));
}

}  // namespace emu
