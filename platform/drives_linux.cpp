// Real drives on Linux: the whole-disk SCSI-class block devices (or what
// CORVAN_DRIVES names) as physical drives 0-15.
//
// Sector transfers use O_DIRECT, so that the command sector is read from and
// written to the device itself and never served from the page cache; a file
// that refuses O_DIRECT gets ordinary I/O followed by fdatasync. IDENTIFY goes
// through ATA PASS-THROUGH (16) over SG_IO, as a SATA disk behind the SCSI-ATA
// translation layer answers it, and falls back to HDIO_GET_IDENTITY.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <iterator>

#include "corvan_records.h"
#include "corvan_wire.h"
#include "drive_list.h"
#include "drives_linux.h"
#include "system_disk_linux.h"
#include "system_drives.h"

namespace corvan {

namespace linux_drives {

namespace {

constexpr size_t kSectorSize = wire::kSectorSize;
constexpr size_t kBufferAlignment = 4096;  // enough for any logical block size
constexpr unsigned kIdentifyTimeoutMs = 10000;

// IDENTIFY text fields as (first word, word count): serial, firmware, model.
constexpr std::pair<size_t, size_t> kIdentifyTexts[] = {{10, 10}, {23, 4}, {27, 20}};

bool AllZero(const uint8_t* bytes, size_t length) {
    return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

// --- Sector transfers ------------------------------------------------------

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

AlignedBuffer MakeAlignedBuffer(size_t length) {
    const size_t rounded = (length + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    return AlignedBuffer(static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, rounded)));
}

// Moves all `length` bytes; 0 or the errno of the failure.
int MoveAll(int fd, uint8_t* buffer, size_t length, int64_t offset, bool write) {
    size_t done = 0;
    while (done < length) {
        const off_t at = static_cast<off_t>(offset + static_cast<int64_t>(done));
        const ssize_t n = write ? ::pwrite(fd, buffer + done, length - done, at)
                                : ::pread(fd, buffer + done, length - done, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // past the end
        done += static_cast<size_t>(n);
    }
    return 0;
}

class LinuxDrive final : public OpenDrive {
public:
    LinuxDrive(int fd, bool direct, bool blockDevice, int logicalSectorSize)
        : fd_(fd), direct_(direct), blockDevice_(blockDevice), logicalSectorSize_(logicalSectorSize) {}
    ~LinuxDrive() override { ::close(fd_); }
    LinuxDrive(const LinuxDrive&) = delete;
    LinuxDrive& operator=(const LinuxDrive&) = delete;

    bool readAt(int64_t offset, void* buffer, size_t length) override;
    bool writeAt(int64_t offset, const void* buffer, size_t length) override;
    bool smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) override;

private:
    AlignedBuffer bufferFor(int64_t offset, size_t length) const;
    bool acceptsTransfer(int64_t offset, size_t length) const;
    int moveThroughBuffer(uint8_t* buffer, size_t length, int64_t offset, bool write);

    int fd_;
    bool direct_;
    bool blockDevice_;
    int logicalSectorSize_;
};

// Whole 512-byte sectors only, inside the drive. A device with other logical
// sectors cannot carry the command frames: nothing moves on it at all.
bool LinuxDrive::acceptsTransfer(int64_t offset, size_t length) const {
    if (logicalSectorSize_ != static_cast<int>(kSectorSize)) return false;
    if (offset < 0 || length == 0 || offset % kSectorSize != 0 || length % kSectorSize != 0) return false;
    if (blockDevice_) return true;
    // A plain file must not grow as a disk never would.
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && offset + static_cast<int64_t>(length) <= st.st_size;
}

int LinuxDrive::moveThroughBuffer(uint8_t* buffer, size_t length, int64_t offset, bool write) {
    int error = MoveAll(fd_, buffer, length, offset, write);
    if (error == EINVAL && direct_ && !blockDevice_) {
        // The file system took O_DIRECT at open but refuses it in transfers.
        direct_ = false;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_DIRECT);
        error = MoveAll(fd_, buffer, length, offset, write);
    }
    if (error == 0 && write && !direct_ && ::fdatasync(fd_) != 0) error = errno;
    return error;
}

// An aligned buffer for a transfer that the drive accepts; null otherwise.
AlignedBuffer LinuxDrive::bufferFor(int64_t offset, size_t length) const {
    return acceptsTransfer(offset, length) ? MakeAlignedBuffer(length) : nullptr;
}

bool LinuxDrive::readAt(int64_t offset, void* data, size_t length) {
    AlignedBuffer buffer = bufferFor(offset, length);
    if (!data || !buffer || moveThroughBuffer(buffer.get(), length, offset, false) != 0) return false;
    std::memcpy(data, buffer.get(), length);
    return true;
}

bool LinuxDrive::writeAt(int64_t offset, const void* data, size_t length) {
    AlignedBuffer buffer = bufferFor(offset, length);
    if (!data || !buffer) return false;
    std::memcpy(buffer.get(), data, length);
    return moveThroughBuffer(buffer.get(), length, offset, true) == 0;
}

// --- IDENTIFY --------------------------------------------------------------

constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kProtocolPioDataIn = 4 << 1;
constexpr uint8_t kTransferFromDeviceInBlocksBySectorCount = 0x0E;  // t_dir 1, byt_blok 1, t_length 2
constexpr uint8_t kScsiCheckCondition = 0x02;
constexpr uint8_t kDriverSense = 0x08;
constexpr uint8_t kSenseRecoveredError = 0x01;
constexpr uint8_t kAtaStatusDescriptor = 0x09;
constexpr uint8_t kAtaStatusError = 0x01;

uint8_t SenseKey(const uint8_t* sense, size_t length) {
    if (length < 3) return 0xFF;
    const uint8_t format = sense[0] & 0x7F;
    if (format == 0x72 || format == 0x73) return sense[1] & 0x0F;
    if (format == 0x70 || format == 0x71) return sense[2] & 0x0F;
    return 0xFF;
}

// The ATA status of a descriptor-format sense, when it carries one.
bool AtaReportsError(const uint8_t* sense, size_t length) {
    if (length < 8 || (sense[0] & 0x7F) < 0x72) return false;
    for (size_t at = 8; at + 1 < length && at + 2 + sense[at + 1] <= length; at += 2 + sense[at + 1])
        if (sense[at] == kAtaStatusDescriptor && sense[at + 1] >= 12) return sense[at + 13] & kAtaStatusError;
    return false;
}

// A translation layer that answers with "ATA pass-through information
// available" still ran the command.
bool PassThroughSucceeded(const sg_io_hdr_t& io, const uint8_t* sense) {
    if (io.host_status != 0 || (io.driver_status & ~kDriverSense) != 0 || io.resid != 0) return false;
    if (io.status == 0) return true;
    return io.status == kScsiCheckCondition && SenseKey(sense, io.sb_len_wr) == kSenseRecoveredError &&
           !AtaReportsError(sense, io.sb_len_wr);
}

bool IdentifyThroughSgIo(int fd, const IDE_REGISTERS& registers, uint8_t data[kIdentifyDataSize]) {
    uint8_t cdb[16] = {kAtaPassThrough16, kProtocolPioDataIn, kTransferFromDeviceInBlocksBySectorCount};
    cdb[4] = registers.features;
    cdb[6] = registers.sectorCount;
    cdb[8] = registers.sectorNumber;
    cdb[10] = registers.cylinderLow;
    cdb[12] = registers.cylinderHigh;
    cdb[13] = registers.driveHead;
    cdb[14] = registers.command;
    uint8_t sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.dxfer_len = kIdentifyDataSize;
    io.dxferp = data;
    io.timeout = kIdentifyTimeoutMs;
    return ::ioctl(fd, SG_IO, &io) == 0 && PassThroughSucceeded(io, sense) && !AllZero(data, kIdentifyDataSize);
}

bool IdentifyThroughHdio(int fd, uint8_t data[kIdentifyDataSize]) {
    uint8_t raw[kIdentifyDataSize] = {};
    if (::ioctl(fd, HDIO_GET_IDENTITY, raw) != 0) return false;
    IdentifyFromHdio(raw, data);
    return !AllZero(data, kIdentifyDataSize);
}

bool LinuxDrive::smartReceive(const SMART_IN_PARAMS& in, uint8_t* out, size_t outSize) {
    // Only a device answers IDENTIFY; a plain file has nothing to ask.
    if (!blockDevice_ || !out || outSize < kSmartOutSize || in.registers.command != kAtaIdentifyDevice) return false;
    uint8_t data[kIdentifyDataSize] = {};
    if (!IdentifyThroughSgIo(fd_, in.registers, data) && !IdentifyThroughHdio(fd_, data)) return false;
    std::memset(out, 0, outSize);
    wire::putU32(out, static_cast<uint32_t>(kIdentifyDataSize));  // the header's buffer size
    std::memcpy(out + kSmartOutHeaderSize, data, kIdentifyDataSize);
    return true;
}

// --- Drive list ----------------------------------------------------------------

// sda, sdb, ... sdaa: partitions (sda1) and other kinds of device are not drives.
bool IsWholeSdDisk(const std::string& name) {
    return name.size() > 2 && name.compare(0, 2, "sd") == 0 &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::vector<std::string> BlockDeviceNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/sys/block", ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

}  // namespace

std::vector<std::string> OrderDiskNames(const std::vector<std::string>& names) {
    std::vector<std::string> disks;
    std::copy_if(names.begin(), names.end(), std::back_inserter(disks), IsWholeSdDisk);
    // sdz comes before sdaa: shorter names first.
    std::sort(disks.begin(), disks.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return disks;
}

std::vector<std::string> MachineDrivePaths() {
    std::vector<std::string> paths;
    for (const std::string& name : OrderDiskNames(BlockDeviceNames())) {
        if (paths.size() == static_cast<size_t>(kMaxDrives)) break;
        paths.push_back("/dev/" + name);
    }
    return paths;
}

void IdentifyFromHdio(const uint8_t raw[512], uint8_t out[512]) {
    for (size_t word = 0; word < kIdentifyDataSize / 2; ++word) {
        uint16_t value;
        std::memcpy(&value, raw + 2 * word, sizeof value);
        wire::putU16(out + 2 * word, value);
    }
    // The texts come as bytes in reading order; the drive sends each pair swapped.
    for (const auto& [first, count] : kIdentifyTexts)
        for (size_t word = first; word < first + count; ++word) {
            out[2 * word] = raw[2 * word + 1];
            out[2 * word + 1] = raw[2 * word];
        }
}

std::unique_ptr<OpenDrive> OpenDriveFile(const std::string& path, bool allowDirect) {
    int fd = allowDirect ? ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_DIRECT) : -1;
    const bool direct = fd >= 0;
    if (fd < 0 && (!allowDirect || errno == EINVAL)) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) {
        ::close(fd);
        return nullptr;
    }
    const bool blockDevice = S_ISBLK(st.st_mode);
    int logicalSectorSize = static_cast<int>(kSectorSize);
    if (blockDevice && ::ioctl(fd, BLKSSZGET, &logicalSectorSize) != 0) logicalSectorSize = 0;
    auto drive = std::make_unique<LinuxDrive>(fd, direct, blockDevice, logicalSectorSize);
    drive->setDevicePath(path);
    return drive;
}

}  // namespace linux_drives

namespace {

class LinuxDriveBackend final : public PathListBackend {
public:
    std::unique_ptr<OpenDrive> openPath(const std::string& path) override {
        return linux_drives::OpenDriveFile(path, true);
    }
    std::vector<std::string> machineDrivePaths() const override { return linux_drives::MachineDrivePaths(); }
    bool systemDiskSignature(uint8_t out[4]) override { return linux_drives::ReadSystemDiskSignature(out); }
    bool systemDiskLba1(uint8_t out[512]) override { return linux_drives::ReadSystemDiskSector(1, out); }
};

}  // namespace

std::unique_ptr<DriveBackend> MakeSystemDriveBackend() { return std::make_unique<LinuxDriveBackend>(); }

}  // namespace corvan
