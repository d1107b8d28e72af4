// The firmware's configuration commands: names for the sets to create
// (CmdSetRaidName), the configuration block that creates and deletes sets
// (CmdWriteConfig), and a set's setup password and name texts
// (CmdSetProperty). Each returns the reply status.
#pragma once

#include <cstdint>

#include "drive_set.h"

namespace emu::firmware {

uint8_t setRaidName(Controller& controller, const Sector& frame);
uint8_t setProperty(Controller& controller, const Sector& frame);
uint8_t writeConfiguration(DriveSet& set, int controller, const Sector& frame);

}  // namespace emu::firmware
