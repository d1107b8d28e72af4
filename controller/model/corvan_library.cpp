/*
 * Lets code that holds a RaidLibrary reference reach the free functions of namespace corvan. A
 * call comes in through the interface, goes on with its arguments unchanged, and the function's
 * result comes straight back. No state, check or lock is added on the way, so keeping calls from
 * overlapping is up to the caller, as COstrelRaidAPI does with its access lock.
 */
#include "events.h"
#include "firmware_update.h"
#include "instance.h"
#include "library_state.h"
#include "queries.h"
#include "raid_config.h"
#include "raid_library.h"
#include "scan.h"
#include "sysdisk.h"
#include "transport.h"

using namespace corvan;
using Lib = CorvanForwardingLibrary;

// The corvan:: prefix is needed: inside a member the bare name finds the member first, so the call
// would recurse or fail to compile.
void Lib::SetCommandSignature(uint32_t word) { corvan::SetCommandSignature(word); }
void Lib::SetLibraryStop(bool stop) { corvan::SetLibraryStop(stop); }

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

bool Lib::PollControllerEvents(int controller, int32_t* kind) { return corvan::PollControllerEvents(controller, kind); }
int32_t Lib::ControllerEvent(int controller, CONTROLLER_INFO* previous, CONTROLLER_EVENT events[10], int32_t* count) {
    return corvan::ControllerEvent(controller, previous, events, count);
}

bool Lib::WriteRaidConfig(int controller, int32_t count1, const RAID_SETUP* list1, int32_t count2,
                          const RAID_SETUP* list2, int32_t mode) {
    return corvan::WriteRaidConfig(controller, count1, list1, count2, list2, mode);
}
// The interface takes a reference, the function a pointer, so the pointer passed on here is never
// null.
int32_t Lib::GetRaidCapacity(const RAID_SETUP& request) { return corvan::GetRaidCapacity(&request); }
// The password is the first eight bytes of the block.
bool Lib::SetSetupPassword(int controller, int raidSlot, const char* block) {
    // The pointer carries no length. COstrelRaidAPI::setRaidPassword passes 72 bytes, zero behind
    // the password.
    return corvan::SetSetupPassword(controller, raidSlot, block);
}

int32_t Lib::GetDiskMbrs(int controller, DISK_MBR_ENTRY out[5]) { return corvan::GetDiskMbrs(controller, out); }
bool Lib::GetSystemDiskSignature(uint8_t out[4]) { return corvan::GetSystemDiskSignature(out); }
bool Lib::GetSystemDiskGuid(uint8_t out[16]) { return corvan::GetSystemDiskGuid(out); }
bool Lib::IsTaskbarPresent() { return corvan::IsTaskbarPresent(); }

int32_t Lib::UpdateFirmware(int controller, int reserved, int32_t length, const uint8_t* image) {
    return corvan::UpdateFirmware(controller, reserved, length, image);
}
// COstrelRaidAPI calls this without its access lock while UpdateFirmware is still running.
uint32_t Lib::GetUpdateProgress() { return corvan::GetUpdateProgress(); }

RaidLibrary& CorvanLibrary() {
    // Built on the first call, so initialisers of globals in other source files can already use
    // it.
    static CorvanForwardingLibrary library;
    return library;
}
