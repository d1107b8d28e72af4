// The emulated drive set: up to sixteen physical drives, each empty, a plain
// disk, or a drive that a CORVAN controller presents for one of its RAID sets
// or single disks; and the controllers with their ports, RAID slots, status
// block, event flags and SMART data.
//
// Tests build scenarios with this API directly; corvan-emu drives the same
// API from the command line. Every change that breaks a rule of the model
// throws emu::Error with a message fit for the user.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvan_records.h"
#include "sector_media.h"
#include "spi_flash.h"

namespace emu {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kDriveCount = corvan::kMaxDrives;
constexpr int kPortCount = corvan::kPortCount;
constexpr int kRaidSlotCount = corvan::kRaidSlotCount;
constexpr int kMaxControllers = 16;
constexpr int kEventFlagCount = 10;
constexpr uint64_t kUnitSectors = 65536;  // one capacity unit: 32 MiB

// Where a new drive goes: the lowest free drive number, or nowhere.
constexpr int kNextFreeDrive = -1;
constexpr int kNotPresented = -2;

// Decimal gigabytes (10^9 bytes), as disk makers count them, in sectors.
uint64_t sectorsForGigabytes(uint64_t gigabytes);

enum class PartitionScheme { Mbr, Gpt };

// The partition table that a new drive's LBA 0 holds.
struct PartitionLayout {
    PartitionScheme scheme = PartitionScheme::Mbr;
    uint32_t firstLba = 63;      // start of the first partition
    uint32_t diskSignature = 0;  // 0: made up from the drive's serial
    bool bootable = false;       // boot indicator 0x80 on the first MBR entry
};

struct SmartAttribute {
    uint8_t id = 0;
    uint16_t flags = 0;
    uint8_t current = 0;
    uint8_t worst = 0;
    uint8_t threshold = 0;
    uint64_t raw = 0;            // low 48 bits go on the wire
};

// A healthy set of attributes for a new disk.
std::vector<SmartAttribute> defaultSmartAttributes();

// A physical disk: a plain drive, or the disk on a controller's port.
struct Disk {
    std::string model;
    std::string serial;
    uint64_t sectors = 0;
    bool backupSupport = false;  // port flag bit 0
    uint8_t attribute = 0;       // port attribute byte
    std::vector<SmartAttribute> smart;
    SectorMedia media;           // what the host sees when it is presented as a drive

    uint32_t capacityUnits() const { return static_cast<uint32_t>(sectors / kUnitSectors); }
    uint16_t remainingSectors() const { return static_cast<uint16_t>(sectors % kUnitSectors); }
};

struct DiskSpec {
    std::string model = "EMU SATA DISK";
    std::string serial;          // empty: a serial is made up
    uint64_t sectors = sectorsForGigabytes(500);
    bool backupSupport = false;
    PartitionLayout layout;
    std::vector<SmartAttribute> smart;  // empty: defaultSmartAttributes()
};

struct Membership {
    bool flag = false;
    uint8_t raidSlot = 0;
    uint8_t memberIndex = 0;
};

struct Port {
    std::optional<Disk> disk;
    uint8_t state = corvan::kPortEmpty;
    Membership first;            // membership slot 0
    Membership second;           // membership slot 1

    Membership& membership(int slot) { return slot == 0 ? first : second; }
    const Membership& membership(int slot) const { return slot == 0 ? first : second; }
};

struct RaidMember {
    bool present = true;
    uint8_t attribute = 0;
    uint8_t membershipSlot = 0;
    uint8_t port = 0;
    uint32_t offset = 0;         // 32 MiB units
    uint32_t size = 0;           // 32 MiB units
};

// One RAID slot of a controller: a RAID set, a one-member entry, or empty.
struct RaidSet {
    uint8_t existence = corvan::kSlotEmpty;
    std::string name;
    std::string serial;
    uint32_t size = 0;           // 32 MiB units
    uint8_t state = corvan::kRaidNormal;  // 0-5; Backup goes on the wire as 2 with flags 0xA0
    uint8_t level = corvan::kLevelMirror;
    bool backup = false;         // RAID flag bit 0
    uint16_t extraFlags = 0;     // further raw bits of the RAID flags
    uint8_t attribute = 0;
    uint8_t rebuildSlot = corvan::kNoRebuild;
    uint32_t rebuildPosition = 0;
    std::array<uint8_t, 8> password{};
    std::string secondText;      // the second name text (not on the wire)
    std::vector<RaidMember> members;  // at most five
    SectorMedia media;           // what the host sees of the set's drive

    bool used() const { return existence != corvan::kSlotEmpty; }
};

struct RaidMemberSpec {
    int port = 0;
    uint8_t membershipSlot = 0;
    uint32_t offset = 0;
    uint32_t size = 0;           // 0: what the level gives (whole disks, the smallest for striped levels)
    bool present = true;         // false: the member disk is missing
};

struct RaidSpec {
    uint8_t level = corvan::kLevelMirror;
    std::vector<RaidMemberSpec> members;
    std::string name;
    std::string serial;          // empty: a serial is made up
    int slot = -1;               // -1: the first free slot
    uint8_t state = corvan::kRaidNormal;
    bool backup = false;
    uint16_t extraFlags = 0;
    uint8_t rebuildSlot = corvan::kNoRebuild;
    uint32_t rebuildPosition = 0;
    std::string password;        // up to 8 characters
    bool keepData = false;       // the set takes member 0's data (a backup Mirror when a Mirror)
    PartitionLayout layout;
    int driveNumber = kNextFreeDrive;  // or kNotPresented

    // A set of whole disks on the given ports.
    static RaidSpec onPorts(uint8_t level, const std::vector<int>& ports);
};

struct ControllerStatus {
    uint8_t firstStatusByte = 0x01;
    uint8_t modeBits = 0x01;
    uint16_t statusWord = 0x0001;
    uint32_t featureFlags = 0x0070;  // bits 4-6: every RAID level
    std::string firstText = "CORVAN SATA RAID";
    std::string secondText = "FW 2.10.0";
};

struct Controller {
    uint16_t id = 0;             // 0: none given yet
    std::array<Port, kPortCount> ports;
    std::array<RaidSet, kRaidSlotCount> raids;
    ControllerStatus status;
    std::array<uint8_t, kEventFlagCount> eventFlags{};
    SpiFlash flash;              // the firmware's serial flash
    // Names sent with CmdSetRaidName, by port and membership slot, waiting
    // for the set that the next configuration creates there.
    std::array<std::array<std::string, 2>, kPortCount> pendingNames{};
};

// What a controller presents as one drive.
enum class PresentedKind { RaidSet, SingleDisk };
struct Presented {
    int controller = 0;
    PresentedKind kind = PresentedKind::SingleDisk;
    int index = 0;               // RAID slot or port
    bool operator==(const Presented&) const = default;
};

// Faults of one drive number.
struct DriveFaults {
    bool readFails = false;
    bool writeFails = false;
    bool identifyFails = false;
    int answerOnRead = 1;        // the reply shows on this read after the frame; 0: never
    bool wrongSequence = false;
    bool wrongClass = false;
    bool wrongCode = false;
    bool wrongTarget = false;
    uint8_t replyStatus = 0;     // non-zero: the reply carries this status
    // The next configuration block written here is lost: the firmware
    // changes nothing and sends no reply. The fault then clears itself.
    bool dropNextConfiguration = false;
    std::vector<uint64_t> unreadableSectors;  // a read that takes in one of these LBAs fails
};

// A frame or wake-up sector sitting in a sector of a presented drive: reads
// of the sector show it, or the reply once it is due, until the next
// ordinary write there. It never reaches the media.
struct PendingSector {
    Sector written{};
    std::optional<Sector> reply;
    int readsSinceWrite = 0;
};

enum class DriveKind { Empty, Plain, Presented };

struct Drive {
    DriveKind kind = DriveKind::Empty;
    Disk plain;                  // when Plain
    Presented presented;         // when Presented
    DriveFaults faults;          // belong to the drive number
    std::map<uint64_t, PendingSector> pending;  // by LBA
    uint8_t wakeSteps = 0;       // bit k: wake-up step k written since the drive was presented
};

constexpr uint8_t kAllWakeSteps = 0x0F;

// Everything a drive set holds; what the state file stores.
struct DriveSetData {
    std::array<Drive, kDriveCount> drives;
    std::vector<Controller> controllers;
    uint32_t serialCounter = 0;
    // Strict wake-up: the firmware answers a presented drive's frames only
    // after the four wake-up steps were written there.
    bool strictWakeup = false;
};

// A set that a configuration removes, and whether its data stays on its disks.
struct SetRemoval {
    int slot = 0;
    bool keepData = false;
};

// A set that a configuration creates, with the password it carries.
struct SetCreation {
    RaidSpec wanted;
    std::array<uint8_t, 8> password{};
};

class DriveSet {
public:
    DriveSet() = default;
    // Checks what `data` refers to; throws Error when it does not hold.
    explicit DriveSet(DriveSetData data);

    const DriveSetData& data() const { return data_; }

    // --- Drives ---
    const Drive& drive(int number) const;
    Drive& drive(int number);
    int nextFreeDrive() const;
    int addPlainDisk(const DiskSpec& wanted, int driveNumber = kNextFreeDrive);
    void removePlainDisk(int number);
    // Swaps what stands at the two drive numbers (faults stay with the numbers).
    void moveDrive(int from, int to);
    // The drive number of a presented set or single disk; -1 when none.
    int driveOf(const Presented& what) const;

    // The media behind a drive; null for an empty drive.
    SectorMedia* mediaOf(int number);
    const SectorMedia* mediaOf(int number) const;
    // Model and serial that a drive answers IDENTIFY with.
    std::string identifyModel(int number) const;
    std::string identifySerial(int number) const;

    void setFaults(int number, const DriveFaults& faults);

    // --- Controllers ---
    int controllerCount() const { return static_cast<int>(data_.controllers.size()); }
    int addController(uint16_t id = 0);
    const Controller& controller(int index) const;
    Controller& controller(int index);

    // A single disk on an empty port (port state 1), presented as a drive.
    // On a port where a RAID set misses its member the disk becomes that
    // member again (when it is large enough): the set rebuilds onto it
    // (redundant levels), turns Normal (all members back) or stays Degrade
    // or Broken.
    void plugDisk(int c, int port, const DiskSpec& wanted, int driveNumber = kNextFreeDrive);
    // A single disk that the controller keeps as a one-member entry (port
    // state 2, existence 0x81 in `slot`, -1 the first free one).
    int plugDiskAsEntry(int c, int port, const DiskSpec& wanted, int slot = -1, int driveNumber = kNextFreeDrive);
    // Pulls the disk; a RAID set that loses a member turns Degrade or Broken
    // (or goes on rebuilding when the rebuild does not need that member).
    void unplugDisk(int c, int port);
    // A member disk fails and is gone from its port, as unplugDisk; refused
    // for a port without a RAID member.
    void failDisk(int c, int port);
    // Holds a set as if it had been created before; returns its slot.
    int createRaid(int c, const RaidSpec& wanted);
    // Removes a set; its disks become single disks again (holding the set's
    // data when `keepData`).
    void deleteRaid(int c, int slot, bool keepData = false);
    // Changes a set's state and rebuild; raises the set-change flag, or the
    // rebuild-progress flag (byte 5) when only the position moved.
    void setRaidState(int c, int slot, uint8_t state, uint8_t rebuildSlot = corvan::kNoRebuild,
                      uint32_t rebuildPosition = 0);
    // Starts a rebuild of a redundant set whose members are all present
    // (onto `member`, -1 the last one), or moves a running one on to
    // `percent` (-1: ten points further, at most 99).
    void rebuild(int c, int slot, int percent = -1, int member = -1);
    // Ends a running rebuild: the set is Normal.
    void finishRebuild(int c, int slot);
    // Raises event flag bits (byte 0-9) as the firmware does on a change.
    void raiseEvents(int c, int flagByte, uint8_t bits);

    // The slot of the set that has the member (port, membership slot); -1 when none.
    int slotOfMember(int c, int port, int membershipSlot) const;
    // One configuration: removes sets, then creates sets, all or nothing.
    // Returns the slots of the created sets.
    std::vector<int> reconfigure(int c, const std::vector<SetRemoval>& removals,
                                 const std::vector<SetCreation>& creations);

    // Strict wake-up on or off; turning it on puts every drive to sleep.
    void setStrictWakeup(bool on);
    // Whether the firmware answers frames written to this presented drive.
    bool answersFrames(int number) const;

    // Counts the changes made through this API and the drive I/O, so that a
    // holder can tell whether to save. Changes made through the references
    // that drive() and controller() give are not counted.
    uint64_t changeCount() const { return changes_; }
    void noteChange() { ++changes_; }

private:
    // Runs `change`; when it throws, the set is left as it was.
    template <class Change>
    auto transaction(Change change);
    Port& checkedPort(int c, int port);
    Disk makeDisk(const DiskSpec& wanted);
    std::string makeSerial(const char* prefix);
    std::string uniqueSetSerial(int c);
    bool attachReturningMember(int c, int port);
    RaidSet& checkedSet(int c, int slot);
    int resolveDrive(int driveNumber) const;
    void putDrive(int number, const Presented& what);
    void dropDrive(const Presented& what);
    void endSingleDisk(int c, int port);
    void detachMember(int c, int port, int membershipSlot);
    std::vector<RaidMember> planMembers(int c, const RaidSpec& wanted) const;
    void validate() const;

    DriveSetData data_;
    uint64_t changes_ = 0;
};

}  // namespace emu
