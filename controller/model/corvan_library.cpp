// The production RaidLibrary: every operation forwards to the controller
// library's function of the same name.
#include "queries.h"
#include "raid_library.h"
#include "scan.h"
#include "transport.h"

using namespace corvan;

namespace {

class ForwardingLibrary final : public RaidLibrary {
public:
    void SetCommandSignature(uint32_t word) override { corvan::SetCommandSignature(word); }

    int32_t EnumerateControllers(CONTROLLER_INFO out[4]) override { return corvan::EnumerateControllers(out); }
    bool DetectHardwareChange() override { return corvan::DetectHardwareChange(); }

    bool GetControllerInfo(int controller, CONTROLLER_INFO* out) override {
        return corvan::GetControllerInfo(controller, out);
    }
    bool GetPortInfo(int controller, int port, DISK_PORT* out) override {
        return corvan::GetPortInfo(controller, port, out);
    }
    bool GetRaidInfo(int controller, int raidSlot, RAID_PORT* out) override {
        return corvan::GetRaidInfo(controller, raidSlot, out);
    }
    bool GetControllerStatus(int controller, CONTROLLER_STATUS* out) override {
        return corvan::GetControllerStatus(controller, out);
    }
    bool GetSmartData(int controller, int port, SMART_DATA* out) override {
        return corvan::GetSmartData(controller, port, out);
    }
    int32_t GetRebuildPercent(int controller, int raidSlot) override {
        return corvan::GetRebuildPercent(controller, raidSlot);
    }

    // Events, configuration, the system-disk check, the taskbar probe and
    // the firmware update: these answer "failed" until the library offers
    // them.
    bool PollControllerEvents(int, int32_t*) override { return false; }
    int32_t ControllerEvent(int, CONTROLLER_INFO*, CONTROLLER_EVENT[10], int32_t*) override { return -1; }
    bool WriteRaidConfig(int, int32_t, const RAID_SETUP*, int32_t, const RAID_SETUP*, int32_t) override {
        return false;
    }
    int32_t GetRaidCapacity(const RAID_SETUP&) override { return 0; }
    bool SetSetupPassword(int, int, const char*) override { return false; }
    int32_t GetDiskMbrs(int, DISK_MBR_ENTRY[5]) override { return 0; }
    bool GetSystemDiskSignature(uint8_t[4]) override { return false; }
    bool IsTaskbarPresent() override { return false; }
    int32_t UpdateFirmware(int, int, int32_t, const uint8_t*) override { return 9; }
    uint32_t GetUpdateProgress() override { return 0; }
};

}  // namespace

RaidLibrary& CorvanLibrary() {
    static ForwardingLibrary library;
    return library;
}
