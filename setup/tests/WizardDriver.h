#pragma once
// Drives a running setup program from outside, as a user would: finds its
// wizard, reads the wizard's items, clicks its buttons and answers the
// message boxes that the run shows meanwhile.
#include "WindowsMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Writes a 24-bit bitmap file of the screen's pixels in rect.
void SaveScreenPart(const RECT& rect, const std::wstring& path);

class SetupSession {
public:
    static constexpr DWORD kWaitMs = 30000;

    SetupSession(const std::wstring& program, const std::wstring& parameters);
    // Ends the program when it still runs.
    ~SetupSession();
    SetupSession(const SetupSession&) = delete;
    SetupSession& operator=(const SetupSession&) = delete;

    bool Started() const { return process_ != nullptr; }
    // Waits for the wizard's window; a failure tells why none came.
    ::testing::AssertionResult WaitForWizard(DWORD timeoutMs = kWaitMs);
    // Waits until condition holds, answering message boxes meanwhile.
    bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kWaitMs);
    // The program's exit code once it has ended, nothing when it still runs.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs = kWaitMs);
    bool Running() const;

    HWND Wizard() const { return wizard_; }
    std::wstring Caption() const;
    std::wstring Text(int item) const;
    bool Visible(int item) const;
    bool Enabled(int item) const;
    bool Checked(int item) const;
    int ProgressPosition() const;
    // A click on a button, as the mouse would give it.
    void Click(int item);
    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A key pressed while the wizard has the focus.
    void PressKey(UINT key);
    // Saves a picture of the wizard as NAME.bmp into the folder that
    // SETUP_SCREENSHOT_DIR names, when it is set.
    void Screenshot(const std::wstring& name) const;

    const std::vector<MessageBoxSeen>& MessageBoxes() const { return boxes_; }

private:
    void AnswerBoxes();

    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    HWND wizard_ = nullptr;
    std::vector<MessageBoxSeen> boxes_;
    std::vector<HWND> answered_;
};
