#pragma once

// Lets a termination request from the system (SIGTERM, SIGINT, SIGHUP) end
// the event loop like "Quit", so that the manager shuts down in order.
// Nothing where the system closes the main window itself.
void quitOnTerminationSignal();
