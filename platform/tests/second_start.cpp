// Plays a manager start for the instance tests:
//   second_start start NAME TITLE  takes the single-instance lock NAME; when
//                                  another instance has it, hands the show
//                                  message to TITLE and ends with 1, else 0
//   second_start hold NAME         takes the lock, writes "y" (or "n") to
//                                  stdout and waits until it is killed
//   second_start lock NAME         takes the machine lock NAME (Windows),
//                                  writes "y" (or "n") and waits until killed
//   second_start crash JOURNAL     ends at once in the middle of a guarded
//                                  exchange with drive 0 of this system's
//                                  drives, journalling in JOURNAL
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "corvan_wire.h"
#include "environment.h"
#include "instance.h"
#include "machine_lock.h"
#include "sector_journal.h"
#include "system_drives.h"
#include "transport.h"

namespace {

// As a process killed between the write and the restore: nothing after the
// first writes runs.
int CrashDuringExchange(const std::string& journal) {
    auto backend = corvan::MakeSystemDriveBackend();
    corvan::SetDriveBackend(backend.get());
    corvan::SetCommandSignature(corvan::wire::kSignatureWord);
    corvan::BuildCrcTable();
    corvan::SetJournalDirectory(journal);
    auto drive = corvan::OpenPhysicalDrive(0);
    if (drive) corvan::GuardedExchange(drive.get(), [](uint32_t) { std::_Exit(9); });
    return 4;
}

// Writes whether it holds what it took, and keeps it until it is killed.
int HoldWhile(bool held) {
    if (std::fputs(held ? "y" : "n", stdout) < 0 || std::fflush(stdout) != 0 || !held) return 2;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = corvan::ProgramArguments(argc, argv);
    if (args.size() == 4 && args[1] == "start") {
        if (corvan::CreateSingleInstanceMutex(args[2].c_str())) return 0;
        corvan::ActivateRunningInstance(args[3].c_str());
        return 1;
    }
    if (args.size() == 3 && args[1] == "hold") return HoldWhile(corvan::CreateSingleInstanceMutex(args[2].c_str()));
#ifdef _WIN32
    if (args.size() == 3 && args[1] == "lock") {
        const auto lock = corvan::MakeNamedMutexMachineLock(args[2], 5000);
        return HoldWhile(lock->acquire());
    }
#endif
    if (args.size() == 3 && args[1] == "crash") return CrashDuringExchange(args[2]);
    return 3;
}
