/*
 * Turns a numeric event type into an event-log line and a pop-up text by means of one constant
 * table. describeControllerEvent looks up the table row, checks only the indexes that row needs,
 * reads the disk and set names from the record copy the row selects, and then fills the message,
 * the source and the pop-up. The log texts take the names as read, while the pop-up takes an
 * HTML-escaped copy. Nothing is kept between calls, and a type without a row yields no text.
 */
#include "controller_event_text.h"

#include <array>

namespace {

// Decides three things together: which record fields are read, which indexes are checked, and how
// many placeholders a format has. With DiskAndRaid, %1 and %2 are the disk and %3 and %4 the set.
enum class Names { None, Disk, Raid, DiskAndRaid };
// None goes with Names::None: such a row reads no record, so the controller number is not checked
// for it either.
enum class Copy { None, Current, Previous };

// One announced event type. A member-disk pop-up is joined from its three
// pieces around the names; the others use `popupFormat` with the names in
// the order of the log text.
struct EventForm {
    // Unique in the table but not contiguous: 13, 16, 17 and 20 have no row.
    int type;
    // Also the index into the colours of colourOf, so it must stay within 0 to 2.
    uint8_t level;
    Copy copy;
    Names names;
    const char* logFormat;
    // A non-null value makes popupOf join the pieces and ignore popupFormat. A row that leaves
    // this null must therefore set popupFormat.
    const char* middlePiece;   // member-disk pop-ups only
    const char* closingPiece;  // member-disk pop-ups only
    const char* popupFormat;   // the other pop-ups
};

constexpr const char* kRaidSource = "%1 (%2)";
constexpr const char* kDiskSource = "DISK (%1, %2)";
constexpr const char* kControllerSource = "Controller %1";

// Each format must hold the placeholders that its Names value supplies: one for None, two for Disk
// or Raid, four for DiskAndRaid. The first two pop-ups use %1 twice, which works because
// QString::arg replaces every occurrence of the marker. Row order does not matter as long as types
// stay unique.
constexpr std::array kForms = {
    EventForm{1, 0, Copy::None, Names::None, "Plug in a new %1 controller.", nullptr, nullptr,
              "Plug in a new %1 controller!<br>The %1 setup and disk info is updated."},
    EventForm{2, 1, Copy::None, Names::None, "Unplug the existing %1 controller.", nullptr, nullptr,
              "Unplug the existing %1 controller!<br>The %1 setup and disk info is updated."},
    EventForm{3, 0, Copy::Current, Names::DiskAndRaid,
              "A member disk (%1, %2) is plugged in. %3 (%4) is in NORMAL state.", ") is plugged in.<br>",
              ") is in NORMAL state now.", nullptr},
    EventForm{4, 0, Copy::Current, Names::Raid, "%1 (%2) has been rebuilt successfully.", nullptr, nullptr,
              "%1 (%2) has been rebuilt successfully.<br>It is in NORMAL state now."},
    EventForm{5, 0, Copy::Current, Names::DiskAndRaid,
              "A member disk (%1, %2) is plugged in. But %3 (%4) is still in BROKEN state.",
              ") is plugged in.<br>But ", ") is still in BROKEN state.", nullptr},
    EventForm{6, 2, Copy::Previous, Names::DiskAndRaid,
              "A member disk (%1, %2) is unplugged. %3 (%4) is in BROKEN state.", ") is unplugged.<br>",
              ") is in BROKEN state.", nullptr},
    EventForm{7, 2, Copy::Previous, Names::DiskAndRaid,
              "A member disk (%1, %2) is unplugged. %3 (%4) is in BROKEN state. The rebuilding process is suspended.",
              ") is unplugged.<br>", ") is in BROKEN state.<br>The rebuilding process is suspended.", nullptr},
    EventForm{8, 0, Copy::Current, Names::DiskAndRaid,
              "A member disk (%1, %2) is plugged in. %3 (%4) is in DEGRADED state.", ") is plugged in.<br>",
              ") is in DEGRADED state.", nullptr},
    EventForm{9, 1, Copy::Previous, Names::DiskAndRaid,
              "A member disk (%1, %2) is unplugged. %3 (%4) is in DEGRADED state.", ") is unplugged.<br>",
              ") is in DEGRADED state.", nullptr},
    EventForm{10, 1, Copy::Previous, Names::DiskAndRaid,
              "A member disk (%1, %2) is unplugged. %3 (%4) is in DEGRADED state. The rebuilding process is "
              "suspended.",
              ") is unplugged.<br>", ") is in DEGRADED state.<br>The rebuilding process is suspended.", nullptr},
    EventForm{11, 0, Copy::Current, Names::DiskAndRaid,
              "A member disk (%1, %2) is plugged in. %3 (%4) is in REBUILDING state.", ") is plugged in.<br>",
              ") is in REBUILDING state.", nullptr},
    EventForm{12, 1, Copy::Previous, Names::DiskAndRaid,
              "A member disk (%1, %2) is unplugged. But %3 (%4) is still in REBUILDING state.",
              ") is unplugged.<br>But ", ") is still in REBUILDING state.", nullptr},
    EventForm{14, 0, Copy::Current, Names::Disk, "The disk (%1, %2) is plugged in.", nullptr, nullptr,
              "The disk (%1, %2) is just plugged in."},
    EventForm{15, 1, Copy::Previous, Names::Disk, "The disk (%1, %2) is unplugged.", nullptr, nullptr,
              "The disk (%1, %2) is just unplugged."},
    EventForm{18, 0, Copy::Current, Names::Raid, "%1 (%2) is created.", nullptr, nullptr, "%1 (%2) is created."},
    EventForm{19, 1, Copy::Previous, Names::Raid, "%1 (%2) is deleted.", nullptr, nullptr, "%1 (%2) is deleted."},
    EventForm{21, 0, Copy::Current, Names::DiskAndRaid,
              "A member disk (%1, %2) is plugged in. %3 (%4) is in Backup state.", ") is plugged in.<br>",
              ") is in Backup state.", nullptr},
};

// The result points into the constant table and stays valid for the whole run; it is null for a
// type without a row.
const EventForm* formOf(int type)
{
    for (const EventForm& form : kForms) {
        if (form.type == type) {
            return &form;
        }
    }
    return nullptr;
}

// Does no range check: the level must come from a table row. Level 1, for example, gives pink.
const char* colourOf(uint8_t level)
{
    static constexpr const char* kColours[] = {"blue", "pink", "red"};
    return kColours[level];
}

// DiskAndRaid answers true here and in namesRaid, so such an event has both indexes checked and
// both pairs of names read.
bool namesDisk(Names names)
{
    return names == Names::Disk || names == Names::DiskAndRaid;
}

bool namesRaid(Names names)
{
    return names == Names::Raid || names == Names::DiskAndRaid;
}

struct EventNames {
    QString model, serial, raidName, raidSerial;
};

// Uses raid and port as indexes without checking them; the caller has to do that first. Names the
// form does not call for stay empty.
EventNames readNames(const EventForm& form, const CONTROLLER_INFO& info, uint8_t raid, uint8_t port)
{
    EventNames names;
    if (namesDisk(form.names)) {
        const DISK_PORT& disk = info.ports[port];
        // sizeof passes the full size of the record field, which holds only while the field is an
        // array; a pointer member would give the pointer's size.
        COstrelRaidAPI::swappedString(disk.model, names.model, sizeof disk.model);
        COstrelRaidAPI::swappedString(disk.serial, names.serial, sizeof disk.serial);
    }
    if (namesRaid(form.names)) {
        const RAID_PORT& set = info.raids[raid];
        COstrelRaidAPI::swappedString(set.name, names.raidName, sizeof set.name);
        COstrelRaidAPI::swappedString(set.serial, names.raidSerial, sizeof set.serial);
    }
    return names;
}

// The names go into rich text: they are shown as the characters they are.
EventNames escaped(const EventNames& names)
{
    // The order must follow the members of EventNames, as the braces fill them by position. A set
    // named R&D would otherwise have its ampersand read as the start of an entity.
    return {names.model.toHtmlEscaped(), names.serial.toHtmlEscaped(), names.raidName.toHtmlEscaped(),
            names.raidSerial.toHtmlEscaped()};
}

QString fill(const char* format, Names kind, const EventNames& n)
{
    const QString text = QString::fromLatin1(format);
    switch (kind) {
    case Names::None:
        return text.arg(kProductName);
    case Names::Disk:
        // One call with both values, not two chained ones: the multi-argument form replaces all
        // markers in a single pass, so a model that itself contains %2 is not filled with the
        // serial.
        return text.arg(n.model, n.serial);
    case Names::Raid:
        return text.arg(n.raidName, n.raidSerial);
    case Names::DiskAndRaid:
        return text.arg(n.model, n.serial, n.raidName, n.raidSerial);
    }
    return text;
}

// A member-disk event falls into the default case and is filed under its RAID set; the disk then
// appears only in the message. The controller number is printed as passed, so 0 reads "Controller
// 0".
QString sourceOf(const EventForm& form, uint8_t controller, const EventNames& n)
{
    switch (form.names) {
    case Names::None:
        return QString::fromLatin1(kControllerSource).arg(controller);
    case Names::Disk:
        return QString::fromLatin1(kDiskSource).arg(n.model, n.serial);
    default:
        return QString::fromLatin1(kRaidSource).arg(n.raidName, n.raidSerial);
    }
}

QString popupOf(const EventForm& form, const EventNames& n)
{
    const QString tag = QStringLiteral("<font color=%1>").arg(QLatin1String(colourOf(form.level)));
    QString body;
    // Plain joining means a percent sign in a name has no effect here. For type 3 the order is
    // disk model, disk serial, middle piece, set name, set serial, closing piece; the pieces bring
    // their own brackets.
    if (form.middlePiece) {
        body = QLatin1String(" A member disk (") + n.model + QLatin1String(", ") + n.serial +
               QLatin1String(form.middlePiece) + n.raidName + QLatin1String(" (") + n.raidSerial +
               QLatin1String(form.closingPiece);
    } else {
        body = fill(form.popupFormat, form.names, n);
    }
    return tag + body + QLatin1String("</font>");
}

}  // namespace

std::optional<ControllerEventText> describeControllerEvent(int type, uint8_t controller, uint8_t raid, uint8_t port,
                                                           const CONTROLLER_RECORD current[4],
                                                           const CONTROLLER_RECORD previous[4])
{
    const EventForm* form = formOf(type);
    if (!form) {
        return std::nullopt;
    }
    EventNames names;
    if (form->copy != Copy::None) {
        // Only an index the event uses can reject it. Type 14 names just a disk, so its raid value
        // may be anything, and type 4 names just a set, so its port is ignored.
        const bool badIndex = controller >= corvan::kMaxControllers ||
                              (namesDisk(form->names) && port >= corvan::kPortCount) ||
                              (namesRaid(form->names) && raid >= corvan::kRaidSlotCount);
        if (badIndex) {
            return std::nullopt;
        }
        // An unplugged disk (type 15) is looked up in the previous records, a newly plugged one
        // (type 14) in the current ones.
        const CONTROLLER_RECORD* records = form->copy == Copy::Current ? current : previous;
        names = readNames(*form, records[controller].info, raid, port);
    }
    ControllerEventText text;
    text.level = form->level;
    text.message = fill(form->logFormat, form->names, names);
    text.source = sourceOf(*form, controller, names);
    // Escaping happens for the pop-up alone; in the plain message and source the entities would
    // show up as text.
    text.popup = popupOf(*form, escaped(names));
    return text;
}
