// Whether the desktop offers a notification area now.
#pragma once

#include <functional>

// Asked on the GUI thread: the toolkit's answer, unless a test set its own.
bool trayAvailable();

// Replaces the toolkit's answer; an empty function restores it.
void setTrayAvailability(std::function<bool()> answer);
