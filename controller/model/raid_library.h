// The one seam between the model (and its worker threads) and the
// controller library: every library operation that talks to a drive or to
// the library's module state goes through a RaidLibrary, so that the model
// and the threads run against the real library, the emulated controller or
// a scripted library alike.
//
// The operations that only compute over a record the caller passes
// (CountDisks, CountRaids, FreeCapacity, ListFreeDisks) are called directly.
#pragma once

#include <cstdint>

#include "corvan_records.h"

class RaidLibrary {
public:
    virtual ~RaidLibrary() = default;

    // Transport
    virtual void SetCommandSignature(uint32_t word) = 0;

    // The stop word: a scan, change check or event poll in progress ends
    // early and fails. Called from another thread than the one it stops.
    virtual void SetLibraryStop(bool stop) { (void)stop; }

    // Drive scan
    virtual int32_t EnumerateControllers(corvan::CONTROLLER_INFO out[4]) = 0;
    virtual bool DetectHardwareChange() = 0;

    // Controller queries
    virtual bool GetControllerInfo(int controller, corvan::CONTROLLER_INFO* out) = 0;
    virtual bool GetPortInfo(int controller, int port, corvan::DISK_PORT* out) = 0;
    virtual bool GetRaidInfo(int controller, int raidSlot, corvan::RAID_PORT* out) = 0;
    virtual bool GetControllerStatus(int controller, corvan::CONTROLLER_STATUS* out) = 0;
    virtual bool GetSmartData(int controller, int port, corvan::SMART_DATA* out) = 0;
    virtual int32_t GetRebuildPercent(int controller, int raidSlot) = 0;

    // Events
    virtual bool PollControllerEvents(int controller, int32_t* kind) = 0;
    virtual int32_t ControllerEvent(int controller, corvan::CONTROLLER_INFO* previous,
                                    corvan::CONTROLLER_EVENT events[10], int32_t* count) = 0;

    // Configuration and passwords
    virtual bool WriteRaidConfig(int controller, int32_t count1, const corvan::RAID_SETUP* list1, int32_t count2,
                                 const corvan::RAID_SETUP* list2, int32_t mode) = 0;
    virtual int32_t GetRaidCapacity(const corvan::RAID_SETUP& request) = 0;
    // `block` is the 72-byte password block: the password in its first 8 bytes.
    virtual bool SetSetupPassword(int controller, int raidSlot, const char* block) = 0;

    // System-disk check and the taskbar
    virtual int32_t GetDiskMbrs(int controller, corvan::DISK_MBR_ENTRY out[5]) = 0;
    virtual bool GetSystemDiskSignature(uint8_t out[4]) = 0;
    virtual bool GetSystemDiskGuid(uint8_t out[16]) = 0;
    virtual bool IsTaskbarPresent() = 0;

    // Firmware update
    virtual int32_t UpdateFirmware(int controller, int reserved, int32_t length, const uint8_t* image) = 0;
    virtual uint32_t GetUpdateProgress() = 0;
};

// The library itself: every operation forwards to the controller library's
// function of the same name. A test or benchmark may derive from it to
// watch one operation.
class CorvanForwardingLibrary : public RaidLibrary {
public:
    void SetCommandSignature(uint32_t word) override;
    void SetLibraryStop(bool stop) override;
    int32_t EnumerateControllers(corvan::CONTROLLER_INFO out[4]) override;
    bool DetectHardwareChange() override;
    bool GetControllerInfo(int controller, corvan::CONTROLLER_INFO* out) override;
    bool GetPortInfo(int controller, int port, corvan::DISK_PORT* out) override;
    bool GetRaidInfo(int controller, int raidSlot, corvan::RAID_PORT* out) override;
    bool GetControllerStatus(int controller, corvan::CONTROLLER_STATUS* out) override;
    bool GetSmartData(int controller, int port, corvan::SMART_DATA* out) override;
    int32_t GetRebuildPercent(int controller, int raidSlot) override;
    bool PollControllerEvents(int controller, int32_t* kind) override;
    int32_t ControllerEvent(int controller, corvan::CONTROLLER_INFO* previous, corvan::CONTROLLER_EVENT events[10],
                            int32_t* count) override;
    bool WriteRaidConfig(int controller, int32_t count1, const corvan::RAID_SETUP* list1, int32_t count2,
                         const corvan::RAID_SETUP* list2, int32_t mode) override;
    int32_t GetRaidCapacity(const corvan::RAID_SETUP& request) override;
    bool SetSetupPassword(int controller, int raidSlot, const char* block) override;
    int32_t GetDiskMbrs(int controller, corvan::DISK_MBR_ENTRY out[5]) override;
    bool GetSystemDiskSignature(uint8_t out[4]) override;
    bool GetSystemDiskGuid(uint8_t out[16]) override;
    bool IsTaskbarPresent() override;
    int32_t UpdateFirmware(int controller, int reserved, int32_t length, const uint8_t* image) override;
    uint32_t GetUpdateProgress() override;
};

// The one forwarding library of the program.
RaidLibrary& CorvanLibrary();
