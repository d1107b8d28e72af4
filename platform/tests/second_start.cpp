// Plays a manager start for the instance tests:
//   second_start start NAME TITLE  takes the single-instance lock NAME; when
//                                  another instance has it, hands the show
//                                  message to TITLE and ends with 1, else 0
//   second_start hold NAME         takes the lock, writes "y" (or "n") to
//                                  stdout and waits until it is killed
#include <unistd.h>

#include <cstring>

#include "instance.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "start") == 0) {
        if (corvan::CreateSingleInstanceMutex(argv[2])) return 0;
        corvan::ActivateRunningInstance(argv[3]);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        const bool held = corvan::CreateSingleInstanceMutex(argv[2]);
        if (::write(STDOUT_FILENO, held ? "y" : "n", 1) != 1 || !held) return 2;
        for (;;) ::pause();
    }
    return 3;
}
