#pragma once

#include <QStringList>

// The single-instance lock of the manager.
inline const char* const kSingleInstanceName = "Arvo_Ferrant";

// Whether the program's arguments (as the application object left them,
// the program name first) ask to start hidden in the notification area:
// the first argument is "min" in any case.
bool startsHidden(const QStringList& arguments);

// The manager from the moment the application object exists: hands a
// second start over to the running manager (exit code 1), else prepares
// the model, builds the main window and runs the event loop.
int runManager(const QStringList& arguments);
