// Instance control of the manager: one manager per logon session, a second
// start that hands over to the running one, and the test for a taskbar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace corvan {

// The message that tells the running manager to show its window (both
// parameters 0).
constexpr uint32_t kShowManagerMessage = 0x40A;

// How long a second start waits for the running manager to take the message.
constexpr int kActivationWaitMs = 2000;

// Takes the single-instance lock `name`; true when this is the only instance.
// The lock is taken atomically and goes with the process, also when it is
// killed. A second call with the same name while the lock is held - from this
// process too - returns false and keeps nothing open.
bool CreateSingleInstanceMutex(const char* name);
// Gives up the locks taken by CreateSingleInstanceMutex.
void CloseSingleInstanceMutex();

// Hands kShowManagerMessage to the running manager whose window has this
// title and waits until it has been handled, at most `waitMs`. Nothing is
// reported; when no manager answers nothing happens.
void ActivateRunningInstance(const char* title, int waitMs = kActivationWaitMs);

// Whether a native message that the toolkit hands to a window (a MSG on
// Windows) is kShowManagerMessage. Always false where second starts come
// through the ActivationListener.
bool IsShowManagerMessage(const void* nativeMessage);

// Whether the desktop has a taskbar with a notification area. On Linux it
// asks the probe that the manager installs (false without one); the probe is
// called from the monitor thread and must not touch widgets.
bool IsTaskbarPresent();
using TaskbarProbe = bool (*)();
void SetTaskbarProbe(TaskbarProbe probe);

// Called before the toolkit starts. Where the logon session has no message
// bus, looking for the notification area must not start one that would
// outlive the manager.
void PrepareDesktopSession();

// The running manager's end of ActivateRunningInstance: while it exists,
// each message delivered for `title` is handed to `handler` on the
// listener's own thread, and the sender waits until the handler returns.
// On Windows the window receives the message itself; the listener then
// does nothing.
class ActivationListener {
public:
    using Handler = std::function<void(uint32_t message)>;
    ActivationListener(const char* title, Handler handler);
    ~ActivationListener();
    ActivationListener(const ActivationListener&) = delete;
    ActivationListener& operator=(const ActivationListener&) = delete;

    // False when it could not start listening.
    bool listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvan
