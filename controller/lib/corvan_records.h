// The records that cross the boundary of the controller library.
//
// Every record is packed: fields follow one another with no gaps, integers
// are little-endian, and a 32-bit field may start at any byte. Never bind a
// reference or pointer to a member of a packed record; copy the value out.
#pragma once

#include <bit>
#include <cstdint>

namespace corvan {

// The records hold their integers in the machine's own order, which must be
// the controller's.
static_assert(std::endian::native == std::endian::little);

// Port states of a DISK_PORT.
enum : uint8_t { kPortEmpty = 0, kPortSingleDisk = 1, kPortRaidMember = 2 };

// RAID states, indexes into the RAID status names.
enum : uint8_t {
    kRaidBroken = 0,
    kRaidDegrade = 1,
    kRaidRebuilding = 2,
    kRaidNormal = 3,
    kRaidExpansion = 4,
    kRaidBackup = 5,
};

// RAID levels, indexes into the RAID level names.
enum : uint8_t {
    kLevelStripe = 0,
    kLevelMirror = 1,
    kLevelJbod = 2,
    kLevelRaid3 = 3,
    kLevelClone = 4,
    kLevelRaid5 = 5,
    kLevelRaid10 = 6,
};

// Existence byte of a RAID_PORT.
enum : uint8_t { kSlotEmpty = 0, kSlotRaidSet = 1, kSlotSingleMember = 0x81 };

constexpr uint8_t kNoRebuild = 15;  // rebuild slot value: no rebuild running
constexpr uint8_t kSnapshotMarker = 0xFF;  // marker byte of every CONTROLLER_INFO

constexpr int kMaxDrives = 16;
constexpr int kMaxControllers = 4;
constexpr int kPortCount = 5;
constexpr int kRaidSlotCount = 5;
constexpr int kSmartAttributeCount = 30;

#pragma pack(push, 1)

struct DISK_PORT {
    char model[40];           // ATA order
    char serial[20];          // ATA order
    uint8_t backupSupport;    // 1 when the port supports backup
    uint32_t capacity;        // whole 32 MiB units
    uint16_t remainingSectors;
    uint8_t state;            // kPortEmpty, kPortSingleDisk, kPortRaidMember
    uint8_t attribute;
    uint8_t firstFlag;
    uint8_t firstRaidSlot;
    uint8_t firstMemberIndex;
    uint8_t secondFlag;
    uint8_t secondRaidSlot;
    uint8_t secondMemberIndex;
};
static_assert(sizeof(DISK_PORT) == 75);

struct RAID_MEMBER {
    uint8_t present;
    uint8_t attribute;
    uint8_t membershipSlot;   // 0 first membership of the disk, 1 second
    uint8_t port;
    uint32_t offset;          // 32 MiB units
    uint32_t size;            // 32 MiB units
};
static_assert(sizeof(RAID_MEMBER) == 12);

struct RAID_PORT {
    char name[40];            // ATA order
    char serial[20];          // ATA order
    uint8_t backup;
    uint32_t size;            // 32 MiB units
    uint8_t existence;        // kSlotEmpty, kSlotRaidSet, kSlotSingleMember
    uint8_t state;            // RAID state
    uint8_t level;            // RAID level
    char password[8];
    uint8_t attribute;
    uint8_t rebuildSlot;      // kNoRebuild when none
    uint32_t rebuildPosition; // 32 MiB units
    uint8_t memberCount;
    RAID_MEMBER members[5];
};
static_assert(sizeof(RAID_PORT) == 143);

struct CONTROLLER_INFO {
    uint16_t controllerId;
    uint8_t marker;           // always 0xFF
    char devicePath[128];
    DISK_PORT ports[kPortCount];
    RAID_PORT raids[kRaidSlotCount];
};
static_assert(sizeof(CONTROLLER_INFO) == 1221);

struct CONTROLLER_STATUS {
    uint16_t statusWord;
    uint8_t mode;
    uint8_t firstStatusByte;
    uint8_t featureFlags;
    uint32_t lastReplyByte;
    char firstText[32];
    char secondText[32];
};
static_assert(sizeof(CONTROLLER_STATUS) == 73);

struct SMART_ATTRIBUTE {
    uint8_t id;
    uint16_t flags;
    uint8_t current;
    uint8_t worst;
    uint8_t threshold;
    uint8_t raw[6];
};
static_assert(sizeof(SMART_ATTRIBUTE) == 12);

struct SMART_DATA {
    SMART_ATTRIBUTE attributes[kSmartAttributeCount];
};
static_assert(sizeof(SMART_DATA) == 360);

struct CONTROLLER_RECORD {
    CONTROLLER_INFO info;
    CONTROLLER_STATUS status;
    SMART_DATA smart[kPortCount];
};
static_assert(sizeof(CONTROLLER_RECORD) == 3094);

struct CONTROLLER_EVENT {
    int32_t type;
    uint8_t controller;
    uint8_t raidOrMembership;
    uint8_t port;
};
static_assert(sizeof(CONTROLLER_EVENT) == 7);

constexpr int kMaxEventsPerReport = 10;

struct CORVAN_EVENTINFO {
    CONTROLLER_INFO previous;
    CONTROLLER_EVENT events[kMaxEventsPerReport];
    int32_t eventCount;       // 0-10
};
static_assert(sizeof(CORVAN_EVENTINFO) == 1295);

struct RAID_SETUP {
    uint8_t level;
    uint8_t keepData;
    int32_t capacity;         // 32 MiB units
    uint16_t remainingSectors;
    char name[32];            // first byte 0: no name
    uint8_t memberCount;
    uint8_t ports[5];
    int32_t sizes[5];
    uint8_t membershipSlots[5];
    int32_t offsets[5];
    char password[8];
};
static_assert(sizeof(RAID_SETUP) == 99);

struct DISK_MBR_ENTRY {
    uint8_t port;
    uint8_t flags;            // bit 0: first image valid, bit 1: second image valid
    uint8_t firstImage[512];
    uint8_t secondImage[512];
};
static_assert(sizeof(DISK_MBR_ENTRY) == 1026);

#pragma pack(pop)

}  // namespace corvan
