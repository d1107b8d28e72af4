// The controller firmware as the host sees it: it notices a command frame
// (or a wake-up sector) written to a drive it presents, and answers a frame
// in that sector. The wire entries it answers with are encoded here.
#pragma once

#include <cstdint>

#include "drive_set.h"

namespace emu::firmware {

// Status of a reply to a command the firmware does not know, to ATA
// pass-through on an empty port, and to a request it cannot carry out.
constexpr uint8_t kStatusUnknownCommand = 0x01;
constexpr uint8_t kStatusNoDisk = 0x02;
constexpr uint8_t kStatusBadRequest = 0x03;

// A request frame carries the signature word, status 0xFF and a matching CRC.
bool isCommandFrame(const Sector& sector);
// A wake-up sector carries the marker, one of the step words and a matching CRC.
bool isWakeupSector(const Sector& sector);
// The step number 0-3 of a wake-up sector; -1 for any other sector.
int wakeupStep(const Sector& sector);
// Whether a request frame carries a configuration block (CmdWriteConfig).
bool isConfigurationWrite(const Sector& frame);

// Carries out the command in `frame` on controller `controller` of `set`
// and returns the reply frame: the request's sequence number, target 0, its
// class and code, the status and the payload where the host reads it.
Sector answer(DriveSet& set, int controller, const Sector& frame);

// The reply as a faulty drive passes it on.
void applyReplyFaults(Sector& reply, const DriveFaults& faults);

// Wire entries (exposed for tests).
void encodePortEntry(const Port& port, uint8_t* entry80);
void encodeRaidEntry(const RaidSet& set, uint8_t* entry420);
void encodeStatusPayload(const Controller& controller, uint8_t* payload500);

}  // namespace emu::firmware
