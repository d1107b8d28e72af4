#include "queries.h"
#include "raid_library.h"
#include "scan.h"
#include "transport.h"

using namespace corvan;
using Lib = CorvanForwardingLibrary;

void Lib::SetCommandSignature(uint32_t word) { corvan::SetCommandSignature(word); }

int32_t Lib::EnumerateControllers(CONTROLLER_INFO out[4]) { return corvan::EnumerateControllers(out); }
bool Lib::DetectHardwareChange() { return corvan::DetectHardwareChange(); }

bool Lib::GetControllerInfo(int controller, CONTROLLER_INFO* out) { return corvan::GetControllerInfo(controller, out); }
bool Lib::GetPortInfo(int controller, int port, DISK_PORT* out) { return corvan::GetPortInfo(controller, port, out); }
bool Lib::GetRaidInfo(int controller, int raidSlot, RAID_PORT* out) {
    return corvan::GetRaidInfo(controller, raidSlot, out);
}
bool Lib::GetControllerStatus(int controller, CONTROLLER_STATUS* out) {
    return corvan::GetControllerStatus(controller, out);
}
bool Lib::GetSmartData(int controller, int port, SMART_DATA* out) { return corvan::GetSmartData(controller, port, out); }
int32_t Lib::GetRebuildPercent(int controller, int raidSlot) { return corvan::GetRebuildPercent(controller, raidSlot); }

// Events, configuration, the system-disk check, the taskbar probe and the
// firmware update: these answer "failed" until the library offers them.
bool Lib::PollControllerEvents(int, int32_t*) { return false; }
int32_t Lib::ControllerEvent(int, CONTROLLER_INFO*, CONTROLLER_EVENT[10], int32_t*) { return -1; }
bool Lib::WriteRaidConfig(int, int32_t, const RAID_SETUP*, int32_t, const RAID_SETUP*, int32_t) { return false; }
int32_t Lib::GetRaidCapacity(const RAID_SETUP&) { return 0; }
bool Lib::SetSetupPassword(int, int, const char*) { return false; }
int32_t Lib::GetDiskMbrs(int, DISK_MBR_ENTRY[5]) { return 0; }
bool Lib::GetSystemDiskSignature(uint8_t[4]) { return false; }
bool Lib::IsTaskbarPresent() { return false; }
int32_t Lib::UpdateFirmware(int, int, int32_t, const uint8_t*) { return 9; }
uint32_t Lib::GetUpdateProgress() { return 0; }

RaidLibrary& CorvanLibrary() {
    static CorvanForwardingLibrary library;
    return library;
}
