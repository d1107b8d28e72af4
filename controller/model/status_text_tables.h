// The texts and colours shown for the codes that the controller records
// carry (RAID levels and states, event levels, RAID slot colours) and the
// configuration page's help and confirmation texts. Read-only after static
// initialisation; read without a lock from every thread.
#pragma once

#include <QColor>
#include <QString>
#include <array>

namespace StatusTextTables {

extern const std::array<QString, 8> RaidLevelNames;    // by RAID level byte
extern const std::array<QString, 6> RaidStatusNames;   // by RAID state byte
extern const std::array<QString, 3> EventLevelNames;   // by event level
extern const std::array<QColor, 5> RaidColors;         // by RAID slot
extern const std::array<QString, 6> ConfigHelpTexts;   // by configuration mode
extern const std::array<QString, 6> ConfirmTexts;      // by configuration mode
extern const std::array<QString, 3> ErrorEventTexts;
extern const std::array<QString, 5> WarningEventTexts;
extern const std::array<QString, 4> InfoEventTexts;
extern const std::array<QString, 16> SmartAttributeNames;
extern const QString PasswordCharset;

// Look-ups by a code that may come straight from a controller: a code
// outside the table gives an empty text (an invalid colour).
QString raidLevelName(int level);
QString raidStatusName(int state);
QString eventLevelName(int level);
QColor raidColor(int raidSlot);

}  // namespace StatusTextTables
