#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "ostrel_raid_api.h"

// What one disk or RAID set event says: its event-log line (level, message,
// source) and the rich text of its pop-up, whose colour follows the level.
struct ControllerEventText {
    uint8_t level = 0;  // 0 Info, 1 Warning, 2 Error
    QString message;
    QString source;
    QString popup;
};

// The product name that controller events speak of.
inline const QString kProductName = QStringLiteral("Ferrant Manager");

// The texts of one event. Disks and RAID sets that are gone after the event
// are named from `previous`, the others from `current` (four records each).
// Nothing for the types that are not announced, and for a controller, port
// or RAID slot outside the records.
std::optional<ControllerEventText> describeControllerEvent(int type, uint8_t controller, uint8_t raid, uint8_t port,
                                                           const CONTROLLER_RECORD current[4],
                                                           const CONTROLLER_RECORD previous[4]);
