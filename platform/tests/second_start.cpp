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
#include <cstring>
#include <thread>

#include "corvan_wire.h"
#include "instance.h"
#include "machine_lock.h"
#include "sector_journal.h"
#include "system_drives.h"
#include "transport.h"

namespace {

// As a process killed between the write and the restore: nothing after the
// first writes runs.
int CrashDuringExchange(const char* journal) {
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
    if (argc == 4 && std::strcmp(argv[1], "start") == 0) {
        if (corvan::CreateSingleInstanceMutex(argv[2])) return 0;
        corvan::ActivateRunningInstance(argv[3]);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) return HoldWhile(corvan::CreateSingleInstanceMutex(argv[2]));
#ifdef _WIN32
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
        const auto lock = corvan::MakeNamedMutexMachineLock(argv[2], 5000);
        return HoldWhile(lock->acquire());
    }
#endif
    if (argc == 3 && std::strcmp(argv[1], "crash") == 0) return CrashDuringExchange(argv[2]);
    return 3;
}
