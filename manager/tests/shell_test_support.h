// What the shell tests share: the model over an emulated drive set,
// crafted records and reports, and a run of the event loop.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "corvan_wire.h"
#include "drive_access.h"
#include "drive_set.h"
#include "emulated_backend.h"
#include "library_state.h"
#include "ostrel_raid_api.h"

// A text field in the controller's order: character pairs swapped.
inline void putSwapped(char* field, size_t length, const std::string& text)
{
    std::memset(field, ' ', length);
    for (size_t i = 0; i < text.size() && i < length; ++i) {
        field[i ^ 1] = text[i];
    }
}

inline emu::DiskSpec disk(const std::string& model, const std::string& serial)
{
    emu::DiskSpec wanted;
    wanted.model = model;
    wanted.serial = serial;
    wanted.sectors = emu::sectorsForGigabytes(500);
    return wanted;
}

// Runs `act` in a running event loop: true when it ended the loop as the
// manager's end does (code 0), false when the loop went on to the events
// posted two turns after it (an end that the act posts, as the toolkit's
// own after the last window closed, comes first).
inline bool endsTheEventLoop(const std::function<void()>& act)
{
    constexpr int kWentOn = 7;
    QObject run;  // takes the events still posted when the loop ends
    const auto post = [&run](const std::function<void()>& call) {
        QMetaObject::invokeMethod(&run, call, Qt::QueuedConnection);
    };
    post([&] {
        act();
        post([&] { post([] { QCoreApplication::exit(kWentOn); }); });
    });
    return QCoreApplication::exec() == 0;
}

// A system disk, and controller 0 with the Mirror "VOL1" of ports 0 and 1
// in slot 0 and a single disk on port 2.
inline emu::DriveSet mirrorSet()
{
    emu::DriveSet set;
    set.addPlainDisk(disk("SYSTEM DISK", "SYS0001"));
    const int c = set.addController();
    set.plugDisk(c, 0, disk("DISK-A", "S1"));
    set.plugDisk(c, 1, disk("DISK-B", "S2"));
    set.plugDisk(c, 2, disk("DISK-C", "S3"));
    emu::RaidSpec mirror = emu::RaidSpec::onPorts(corvan::kLevelMirror, {0, 1});
    mirror.name = "VOL1";
    mirror.serial = "R1";
    set.createRaid(c, mirror);
    return set;
}

// The model as the entry point leaves it, over an emulated drive set, with
// its files in a folder of its own.
class ModelOverEmulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        corvan::ResetLibraryState();
        corvan::SetSleepHook([](unsigned) {});
        g_RaidAPI.setAppDir(appDir.path());
        g_RaidAPI.setCommandSignature(corvan::wire::kSignatureWord);
        g_RaidAPI.setConfiguring(0);
        g_RaidAPI.setShowAtStart(1);
    }
    void TearDown() override
    {
        g_RaidAPI.takePendingEvents();
        corvan::SetDriveBackend(nullptr);
        corvan::SetSleepHook(nullptr);
    }

    void install(emu::DriveSet set)
    {
        backend = std::make_unique<emu::EmulatedBackend>(std::move(set));
        corvan::SetDriveBackend(backend.get());
        g_RaidAPI.setHasControllers(g_RaidAPI.enumerateControllers() > 0);
    }

    QTemporaryDir appDir;
    std::unique_ptr<emu::EmulatedBackend> backend;
};
