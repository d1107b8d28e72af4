// What the page tests share: the model over a scripted library whose
// controllers a test crafts, answered message boxes and screenshots.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstring>

#include "ostrel_raid_api.h"
#include "pagedialogs.h"
#include "record_builder.h"
#include "scripted_library.h"

namespace pagetest {

// Writes text into a controller text field in ATA order (pairs swapped),
// padded with blanks.
inline void putText(char* field, int length, const char* text)
{
    // The text is cut at length and gets no closing zero. "SER" in a field of four becomes "SER "
    // and, with its pairs swapped, "ES R".
    std::memset(field, ' ', length);
    std::memcpy(field, text, std::min<size_t>(std::strlen(text), length));
    for (int i = 0; i + 1 < length; i += 2)
        std::swap(field[i], field[i + 1]);
}

// The byte order is kind, controller, RAID slot, member index, membership slot, port; places that
// a kind does not use hold kNone. key(2, 0, 1) names the RAID set in slot 1 of controller 0.
inline QByteArray key(int kind, int controller, int raid = kNone, int member = kNone, int slot = kNone,
                      int port = kNone)
{
    const char bytes[6] = {char(kind), char(controller), char(raid), char(member), char(slot), char(port)};
    return QByteArray(bytes, 6);
}

// A test fills the records through info(), disk() and raid(), calls load() and then makes its
// page. Records changed after that reach the model with the next load().
class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_RaidAPI.setLibrary(library);
        // Each box is recorded and answered at once, so no modal dialog stops the run. The handler
        // captures this and must be removed before the fixture is destroyed.
        PageDialogs::setBoxHandler([this](const PageDialogs::Box& box) {
            boxes.push_back(box);
            return answer;
        });
    }
    void TearDown() override
    {
        PageDialogs::setBoxHandler({});
        PageDialogs::setDialogHandler({});
        PageDialogs::setFileNameHandler({});
        // The model is emptied while the scripted library is still installed; only then is that
        // library replaced, because it is a member of this fixture and ends with it.
        library.count = 0;
        g_RaidAPI.enumerateControllers();
        g_RaidAPI.setHasControllers(0);
        g_RaidAPI.setConfiguring(0);
        g_RaidAPI.setLibrary(CorvanLibrary());
    }

    // Loads the crafted controllers into the model as an enumeration does.
    void load(int count)
    {
        library.count = count;
        g_RaidAPI.enumerateControllers();
        g_RaidAPI.setHasControllers(count > 0 ? 1 : 0);
    }

    corvan::CONTROLLER_INFO& info(int c = 0) { return library.infos[c]; }

    // Adds a disk to controller 0. Capacities count 32 units to the gigabyte: 3200 units show as
    // 100.00 GB.
    corvan::DISK_PORT& disk(int port, uint32_t capacity, const char* model = "DISK")
    {
        corvan::DISK_PORT& d = build::disk(info(), port, capacity);
        putText(d.model, 40, model);
        putText(d.serial, 20, "SER");
        return d;
    }

    corvan::RAID_PORT& raid(int slot, uint8_t level, std::initializer_list<int> ports, uint32_t size,
                            const char* name = "SET", uint8_t state = corvan::kRaidNormal)
    {
        corvan::RAID_PORT& set = build::raid(info(), slot, level, state, ports, size);
        putText(set.name, 40, name);
        // The size is stored as given whatever the level, so a stripe's capacity is not the sum of
        // its members here.
        set.size = size;
        return set;
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& box : boxes)
            texts << box.text;
        return texts;
    }

    // Saves what the widget shows, to look at.
    static void screenshot(QWidget& widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(PAGES_SCREENSHOT_DIR));
        widget.grab().save(QStringLiteral(PAGES_SCREENSHOT_DIR "/%1.png").arg(name));
    }

    ScriptedLibrary library;
    // A QPixmap needs the GUI application object, which must therefore exist before the first
    // fixture is constructed.
    QPixmap background{QStringLiteral(":/Images/subpage_bg.bmp")};
    std::vector<PageDialogs::Box> boxes;
    // Set it before the action that opens the box; the handler reads it at that moment.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

}  // namespace pagetest
