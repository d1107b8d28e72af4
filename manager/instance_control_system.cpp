// The operating system's instance control, from the platform layer.
#include <atomic>

#include "instance.h"
#include "instance_control.h"

namespace {

std::atomic<bool> g_taskbarAvailable{false};

bool taskbarAvailable()
{
    return g_taskbarAvailable.load();
}

class SystemInstanceControl : public InstanceControl
{
public:
    bool acquire(const char* name) override { return corvan::CreateSingleInstanceMutex(name); }
    void release() override { corvan::CloseSingleInstanceMutex(); }
    void activateRunning(const char* title) override { corvan::ActivateRunningInstance(title); }

    std::unique_ptr<void, void (*)(void*)> listen(const char* title, std::function<void()> showWindow) override
    {
        auto* listener = new corvan::ActivationListener(title, [showWindow](uint32_t message) {
            if (message == corvan::kShowManagerMessage) {
                showWindow();
            }
        });
        return {listener, [](void* held) { delete static_cast<corvan::ActivationListener*>(held); }};
    }

    // The monitor thread may not ask the toolkit itself: it reads the answer
    // that the GUI thread left here.
    void publishTaskbar(bool available) override
    {
        g_taskbarAvailable.store(available);
        corvan::SetTaskbarProbe(&taskbarAvailable);
    }
};

}  // namespace

bool isShowManagerMessage(void* nativeMessage)
{
    return corvan::IsShowManagerMessage(nativeMessage);
}

InstanceControl& systemInstanceControl()
{
    static SystemInstanceControl control;
    return control;
}
