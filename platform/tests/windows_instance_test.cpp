// Instance control on Windows: the single-instance mutex, the hand-over of
// a second start to the running manager's window, and the taskbar test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "instance.h"
#include "windows_process.h"

namespace corvan {
namespace {

// Tests run side by side in several processes: each has names of its own.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
std::string MutexName() { return "Arvo_Ferrant_" + TestName(); }
std::string Title() { return "Ferrant Manager " + TestName(); }
constexpr const wchar_t* kManagerClass = L"Qt642QWindowIcon";  // as Qt 6.4.2 names it
constexpr const wchar_t* kOtherClass = L"CorvanOtherProgram";

DWORD OpenHandles() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

// A top-level window of class `className` titled `title` on a thread of its
// own, which records the messages 0x40A it gets. `pumping` false leaves it
// without a message loop, as a hung program's window.
class TestWindow {
public:
    TestWindow(const wchar_t* className, const std::string& title, bool pumping = true) {
        std::atomic<bool> created{false};
        thread_ = std::thread([=, this, &created] {
            registerClass(className);
            window_ = ::CreateWindowExW(0, className, WideFromUtf8(title).c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                        100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            threadId_ = ::GetCurrentThreadId();
            created = true;
            if (!pumping) {
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                MSG message;
                while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
            }
            ::DestroyWindow(window_);
        });
        while (!created) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestWindow() {
        stop_ = true;
        ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool exists() const { return window_ != nullptr; }
    int shown() const { return shown_; }

private:
    static void registerClass(const wchar_t* className) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        ::RegisterClassW(&windowClass);  // fails harmlessly when registered before
    }
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == kShowManagerMessage) {
            // Slow on purpose: the second start must wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && w == 0 && l == 0) ++self->shown_;
            return 0;
        }
        return ::DefWindowProcW(window, message, w, l);
    }

    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> shown_{0};
};

class Instance : public ::testing::Test {
protected:
    void TearDown() override { CloseSingleInstanceMutex(); }

    const std::string name = MutexName();
    const std::string title = Title();
};

TEST_F(Instance, SecondMutexIsRefusedAndKeepsNothingOpen) {
    ASSERT_TRUE(CreateSingleInstanceMutex(name.c_str()));
    const DWORD open = OpenHandles();
    EXPECT_FALSE(CreateSingleInstanceMutex(name.c_str()));
    EXPECT_EQ(OpenHandles(), open);
    EXPECT_TRUE(CreateSingleInstanceMutex("Another_Name_Test"));

    CloseSingleInstanceMutex();
    EXPECT_TRUE(CreateSingleInstanceMutex(name.c_str()));
}

TEST_F(Instance, KilledInstanceGivesUpTheMutex) {
    test::Helper holder;
    ASSERT_TRUE(test::StartHelper(holder, {"hold", name}));
    ASSERT_EQ(holder.readCharacter(), 'y');
    EXPECT_FALSE(CreateSingleInstanceMutex(name.c_str()));

    holder.kill();
    EXPECT_TRUE(CreateSingleInstanceMutex(name.c_str()));
}

TEST_F(Instance, FirstStartTakesTheMutex) { EXPECT_EQ(test::RunHelper({"start", name, title}), 0u); }

TEST_F(Instance, SecondStartEndsWith1AfterTheManagersWindowHandledTheMessage) {
    ASSERT_TRUE(CreateSingleInstanceMutex(name.c_str()));
    // Another program's window with the same title comes first and is left alone.
    TestWindow other(kOtherClass, title);
    TestWindow manager(kManagerClass, title);
    ASSERT_TRUE(other.exists() && manager.exists());

    EXPECT_EQ(test::RunHelper({"start", name, title}), 1u);
    EXPECT_EQ(manager.shown(), 1) << "handled before the second start ended";
    EXPECT_EQ(other.shown(), 0);
}

struct SilentCase {
    const char* name;
    bool window;   // a manager window exists
    bool pumping;  // and takes its messages
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class NobodyAnswers : public Instance, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(NobodyAnswers, ActivationGivesUp) {
    std::unique_ptr<TestWindow> window;
    if (GetParam().window) window = std::make_unique<TestWindow>(kManagerClass, title, GetParam().pumping);
    ActivateRunningInstance(title.c_str(), 300);  // returns: the test would hang otherwise
}

INSTANTIATE_TEST_SUITE_P(Cases, NobodyAnswers,
                         ::testing::Values(SilentCase{"NoManager", false, false},
                                           SilentCase{"HungManager", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Taskbar, IsTheShellTrayWindow) {
    EXPECT_EQ(IsTaskbarPresent(), ::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr);
    TestWindow taskbar(L"Shell_TrayWnd", "");
    EXPECT_TRUE(IsTaskbarPresent());
}

}  // namespace
}  // namespace corvan
