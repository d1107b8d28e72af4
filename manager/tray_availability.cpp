/*
 * Answers from a replaceable function when one is set, otherwise from Qt's own check.
 */
#include "tray_availability.h"

#include <QSystemTrayIcon>

namespace {
std::function<bool()> g_answer;
}

bool trayAvailable()
{
    return g_answer ? g_answer() : QSystemTrayIcon::isSystemTrayAvailable();
}

void setTrayAvailability(std::function<bool()> answer)
{
    g_answer = std::move(answer);
}
