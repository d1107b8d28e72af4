#pragma once

#include <functional>
#include <memory>

// What the manager needs from the operating system to run once per logon
// session: the single-instance lock, the hand-over of a second start to the
// running manager, and the running manager's end of that hand-over.
class InstanceControl
{
public:
    virtual ~InstanceControl() = default;

    // True when this process now holds the lock `name`; false when another
    // manager holds it.
    virtual bool acquire(const char* name) = 0;
    virtual void release() = 0;
    // Asks the running manager whose window has `title` to show it.
    virtual void activateRunning(const char* title) = 0;

    // Calls `showWindow` (from any thread) each time a second start asks
    // for the window titled `title`, for as long as the result exists.
    // Null where the window receives the request as a native message.
    virtual std::unique_ptr<void, void (*)(void*)> listen(const char* title, std::function<void()> showWindow) = 0;

    // Where the monitor thread learns whether the desktop has a
    // notification area; `available` is the GUI thread's answer.
    virtual void publishTaskbar(bool available) = 0;
};

// Whether a native message that the toolkit hands to the main window is a
// second start's request to show it.
bool isShowManagerMessage(void* nativeMessage);

// The control of the operating system the program runs on.
InstanceControl& systemInstanceControl();

// The control that the manager uses: the system's, unless a test set
// another (null restores the system's).
InstanceControl& instanceControl();
void setInstanceControl(InstanceControl* control);
