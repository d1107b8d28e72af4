/*
 * On Unix, carries a termination signal out of its handler into the event loop: the handler sets a
 * flag and writes a byte to a socket pair, and a notifier reads that byte and quits the
 * application. While a StopScanOnTermination exists, the handler also stops the library directly,
 * since no event loop need be running then. On other systems these functions do nothing and report
 * no request.
 */
#include "quit_on_signal.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "library_state.h"

namespace {

// The notifier reads from end 0 and the handler writes to end 1.
int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_terminationRequested{false};
std::atomic<bool> g_stopScanOnSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written in a signal handler");

// Only what is safe inside a signal handler: lock-free atomics and one
// write to the pipe.
void noteSignal(int)
{
    g_terminationRequested = true;
    if (g_stopScanOnSignal) {
        corvan::SetLibraryStop(true);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

bool terminationRequested()
{
    return g_terminationRequested;
}

StopScanOnTermination::StopScanOnTermination()
{
    // Arm first, then look: a signal between the two steps is seen by the handler, an earlier one
    // by the check. In the reverse order, one arriving in between would not stop the scan.
    g_stopScanOnSignal = true;
    if (g_terminationRequested) {
        corvan::SetLibraryStop(true);  // it came before
    }
}

StopScanOnTermination::~StopScanOnTermination()
{
    // Disarms the handler only; a stop already set stays set.
    g_stopScanOnSignal = false;
}

void quitOnTerminationSignal()
{
    // Without the pair no handler is installed, and the signals keep their previous action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

#else

void quitOnTerminationSignal() {}

// Here a close request goes to the main window, which exists only after the
// start-up scan.
bool terminationRequested()
{
    return false;
}

StopScanOnTermination::StopScanOnTermination() = default;
StopScanOnTermination::~StopScanOnTermination() = default;

#endif
