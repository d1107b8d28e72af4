#pragma once

// Lets a termination request from the system (SIGTERM, SIGINT, SIGHUP) end
// the event loop like "Quit", so that the manager shuts down in order.
// Nothing where the system closes the main window itself.
void quitOnTerminationSignal();

// Whether a termination request has come since quitOnTerminationSignal.
bool terminationRequested();

// While one exists, a termination request also sets the controller
// library's stop word: the start-up scan runs before the event loop could
// take the request, and ends at its next drive instead.
class StopScanOnTermination
{
public:
    StopScanOnTermination();
    ~StopScanOnTermination();
    StopScanOnTermination(const StopScanOnTermination&) = delete;
    StopScanOnTermination& operator=(const StopScanOnTermination&) = delete;
};
