/*
 * Holds fixed texts and colours in arrays where the position of an entry is the code it stands
 * for, so reordering or inserting entries changes what a code displays. Four small functions read
 * the level, state, event level and colour tables through one bounds-checking helper, and the
 * other tables are indexed directly by their users. The objects are built during static
 * initialisation, whose order between source files is not fixed, so static objects elsewhere
 * should not read them while being built.
 */
#include "status_text_tables.h"

namespace StatusTextTables {

namespace {

// Shared by several entries of ConfirmTexts. It has to stay above that table, because objects in
// one source file are initialised from top to bottom and the table copies it.
const QString kEraseBothDisks = QStringLiteral(
    "This setup will erase all original data in the both hard disks. Ensure to back up all data in the hard disks "
    "before using this setup.\nDo you want to continue it?");

const QString kMirrorHelp = QStringLiteral(
    "Mirror mode allows one hard disk to back up the other hard disk automatically. The special design can save "
    "your vital data even if one hard disk damaged.");

template <typename T, size_t N>
T entryOrDefault(const std::array<T, N>& table, int index) {
    // The sign is tested before the cast, as a negative int would turn into a huge size_t. For the
    // eight level names, index 7 gives "Normal", while 8 and -1 give a default-constructed value.
    if (index < 0 || static_cast<size_t>(index) >= N)
        return T();
    return table[static_cast<size_t>(index)];
}

}  // namespace

const std::array<QString, 8> RaidLevelNames = {
    QStringLiteral("Stripe"), QStringLiteral("Mirror"), QStringLiteral("JBOD"),    QStringLiteral("RAID 3"),
    QStringLiteral("CLONE"),  QStringLiteral("RAID 5"), QStringLiteral("RAID 10"), QStringLiteral("Normal"),
};

const std::array<QString, 6> RaidStatusNames = {
    QStringLiteral("Broken"),    QStringLiteral("Degrade"),   QStringLiteral("Rebuilding"),
    QStringLiteral("Normal"),    QStringLiteral("Expansion"), QStringLiteral("Backup"),
};

const std::array<QString, 3> EventLevelNames = {
    QStringLiteral("Info"), QStringLiteral("Warning"), QStringLiteral("Error"),
};

// QColor looks these names up at run time, so a misspelt one compiles and yields an invalid
// colour. Slots from 5 on have no entry, and raidColor returns an invalid colour for them too.
const std::array<QColor, 5> RaidColors = {
    QColor(QStringLiteral("orange")),       QColor(QStringLiteral("lightpink")),
    QColor(QStringLiteral("mediumslateblue")), QColor(QStringLiteral("lightskyblue")),
    QColor(QStringLiteral("orchid")),
};

// Shares its index with ConfirmTexts: entry 1 is stripe in both, entry 2 mirror, and so on. A new
// mode needs an entry at the same position in each.
const std::array<QString, 6> ConfigHelpTexts = {
    QStringLiteral("In this page, you could either configure Ferrant by pressing one of the buttons shown in the left "
                   "sub-window or simply press the <Change Password> button to change the password for the current "
                   "setup.\n\nThe following table and disk chart show the current Ferrant setup and disk status."),
    QStringLiteral("Stripe mode allows two hard disks to access data simultaneously. The dual channel design can "
                   "largely enhance hard disk transfer rate."),
    kMirrorHelp,
    QStringLiteral("JBOD mode allows you to combine the disk space of two hard disks to a big hard disk. The special "
                   "design can make two hard disks shown as a big hard disk and the big space could be used on the "
                   "fly."),
    QStringLiteral("Normal mode allows you to use the SATA_E1 (port 0) and SATA_E2 (port 1) SATA connectors as normal "
                   "SATA connectors."),
    QStringLiteral("Secure mode allows one hard disk to back up the other hard disk automatically. The special design "
                   "can save your vital data even if one hard disk damaged."),
};

// Entry 2 warns only about the disk on port 1, and entry 0 concerns the password alone; the other
// four warn about both disks. Plain indexing does not check the range, so the mode must be 0 to 5.
const std::array<QString, 6> ConfirmTexts = {
    QStringLiteral("It will change the password for the specified setup.\nDo you want to continue it?"),
    kEraseBothDisks,
    QStringLiteral("This setup will erase all original data in the hard disk connected to the SATA_E2 (port 1) "
                   "connector. Ensure to back up all data in the hard disk before using this setup.\nDo you want to "
                   "continue it?"),
    kEraseBothDisks,
    kEraseBothDisks,
    kEraseBothDisks,
};

// The three event tables are numbered separately, so an index means something only together with
// its level. Index 2 is a read/write failure here, an unplugged controller among the warnings and
// a finished rebuild among the infos.
const std::array<QString, 3> ErrorEventTexts = {
    QStringLiteral("RAID in broken mode"), QStringLiteral("Rebuilding process fails"),
    QStringLiteral("Data Read/write fails"),
};

const std::array<QString, 5> WarningEventTexts = {
    QStringLiteral("RAID in degrade mode"), QStringLiteral("Temperature is too high"),
    QStringLiteral("Controller unplugged"), QStringLiteral("Disk unplugged"), QStringLiteral("A RAID is deleted"),
};

const std::array<QString, 4> InfoEventTexts = {
    QStringLiteral("Disk Inserted"), QStringLiteral("Controller Inserted"),
    QStringLiteral("Rebuilding process finishes"), QStringLiteral("A new RAID is created"),
};

// The index is a position in this list and not the SMART attribute ID: "Temperature" is entry 9
// here, while its usual ID is 194.
const std::array<QString, 16> SmartAttributeNames = {
    QStringLiteral("Raw Read Error Rate"),
    QStringLiteral("Spin up Time"),
    QStringLiteral("Start/Stop Count"),
    QStringLiteral("Reallocated sectors Count"),
    QStringLiteral("Seek Error Rate"),
    QStringLiteral("Power-On Hours"),
    QStringLiteral("Spin Retry Count"),
    QStringLiteral("Device Power Cycle Count"),
    QStringLiteral("Airflow Temperature"),
    QStringLiteral("Temperature"),
    QStringLiteral("Hardware ECC recovered"),
    QStringLiteral("Current Pending Sector Count"),
    QStringLiteral("Uncorrectable Sector Count"),
    QStringLiteral("UltraDMA CRC Error Count"),
    QStringLiteral("Write Error Rate (Multi Zone Error Rate)"),
    QStringLiteral("Data Address Mark Errors"),
};

// Digits, upper-case, lower-case, then the punctuation of a US keyboard:
// the unshifted keys from the back-quote on, then the shifted ones.
const QString PasswordCharset = QStringLiteral(
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    "`-=[]\\;',./~!@#$%^&*()_+{}|:\"<>?");

// These take int so that a raw code can be passed unchecked; the helper deals with values outside
// the table.
QString raidLevelName(int level) { return entryOrDefault(RaidLevelNames, level); }
QString raidStatusName(int state) { return entryOrDefault(RaidStatusNames, state); }
QString eventLevelName(int level) { return entryOrDefault(EventLevelNames, level); }
QColor raidColor(int raidSlot) { return entryOrDefault(RaidColors, raidSlot); }

}  // namespace StatusTextTables
