// Until the platform layer offers instance control: every start runs on its
// own and no taskbar is reported to the monitor.
#include "instance_control.h"

namespace {

class NoInstanceControl : public InstanceControl
{
public:
    bool acquire(const char*) override { return true; }
    void release() override {}
    void activateRunning(const char*) override {}
    std::unique_ptr<void, void (*)(void*)> listen(const char*, std::function<void()>) override
    {
        return {nullptr, [](void*) {}};
    }
    void publishTaskbar(bool) override {}
};

}  // namespace

InstanceControl& systemInstanceControl()
{
    static NoInstanceControl control;
    return control;
}
