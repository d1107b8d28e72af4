/*
 * Picks the manager's InstanceControl: a borrowed override if set, otherwise the system's.
 */
#include "instance_control.h"

namespace {
InstanceControl* g_override = nullptr;
}

InstanceControl& instanceControl()
{
    return g_override ? *g_override : systemInstanceControl();
}

void setInstanceControl(InstanceControl* control)
{
    g_override = control;
}
