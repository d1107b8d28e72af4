/*
 * Operates the setup program's wizard from the test process through window messages. WaitForWizard
 * has to succeed first, because it finds the window that the reading and input methods address.
 * Every wait goes through WaitUntil, which also answers message boxes, so a box cannot hold up the
 * program while a test waits. Clicks and keys are only posted: a test must wait for their effect
 * before it checks the state.
 */
#include "WizardDriver.h"

#include "TestFiles.h"

#include "resource.h"

#include <commctrl.h>

#include <fstream>

void SaveScreenPart(const RECT& rect, const std::wstring& path)
{
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(memory, previous);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height means that the rows are stored from the bottom up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are rounded up
    // to 16.
    DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<char> pixels(rowBytes * static_cast<DWORD>(height));
    GetDIBits(memory, picture, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // A 24-bit picture has no colour table, so the pixels follow the two headers directly.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

namespace {

constexpr DWORD kPollMs = 50;

} // namespace

SetupSession::SetupSession(const std::wstring& program, const std::wstring& parameters)
    : process_(StartProcess(program, parameters))
{
    if (process_)
        processId_ = GetProcessId(process_);
}

SetupSession::~SetupSession()
{
    if (!process_)
        return;
    if (Running()) {
        TerminateProcess(process_, 99);
        // Termination is asynchronous; waiting gives the program time to let go of its files
        // before the test cleans up.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

bool SetupSession::Running() const
{
    // A timeout of 0 only asks for the state. A program that never started counts as not running.
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void SetupSession::AnswerBoxes()
{
    AnswerMessageBoxes(processId_, boxes_, answered_);
}

// Boxes are answered before each check, and the condition is checked at least once, even with a
// timeout of 0. With 100 ms it is checked at 0, 50 and 100.
bool SetupSession::WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    for (DWORD waited = 0;; waited += kPollMs) {
        AnswerBoxes();
        if (condition())
            return true;
        if (waited >= timeoutMs)
            return false;
        Sleep(kPollMs);
    }
}

::testing::AssertionResult SetupSession::WaitForWizard(DWORD timeoutMs)
{
    if (!process_)
        return ::testing::AssertionFailure() << "the setup program did not start";
    WaitUntil(
        [this] {
            wizard_ = FindProcessDialog(processId_);
            // Stops early when the program has ended, since no wizard can come any more.
            return wizard_ != nullptr || !Running();
        },
        timeoutMs);
    if (wizard_)
        return ::testing::AssertionSuccess();
    DWORD exitCode = 0;
    GetExitCodeProcess(process_, &exitCode);
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // STILL_ACTIVE means that the wait ran out; any other code means that the program ended by
    // itself. The boxes seen so far are added because they often hold the reason.
    if (exitCode == STILL_ACTIVE)
        failure << "no wizard within " << timeoutMs << " ms";
    else
        failure << "the setup program ended with " << exitCode << " before its wizard showed";
    for (const MessageBoxSeen& box : boxes_)
        failure << "; message box " << Narrow(box.title) << ": " << Narrow(box.text);
    return failure;
}

std::optional<DWORD> SetupSession::WaitForExit(DWORD timeoutMs)
{
    // A program that never started gives nothing as well, so test Started() to tell it from a
    // timeout.
    if (!process_ || !WaitUntil([this] { return !Running(); }, timeoutMs))
        return std::nullopt;
    DWORD exitCode = 0;
    GetExitCodeProcess(process_, &exitCode);
    return exitCode;
}

std::wstring SetupSession::Caption() const
{
    wchar_t text[1024] = {};
    GetWindowTextW(wizard_, text, 1024);
    return text;
}

std::wstring SetupSession::Text(int item) const
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(wizard_, item, text, 1024);
    return text;
}

bool SetupSession::Visible(int item) const
{
    // An item that does not exist counts as hidden, and so does every item while the wizard itself
    // is hidden.
    return IsWindowVisible(GetDlgItem(wizard_, item)) != FALSE;
}

bool SetupSession::Enabled(int item) const
{
    return IsWindowEnabled(GetDlgItem(wizard_, item)) != FALSE;
}

bool SetupSession::Checked(int item) const
{
    return SendDlgItemMessageW(wizard_, item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int SetupSession::ProgressPosition() const
{
    return static_cast<int>(SendDlgItemMessageW(wizard_, IDC_PROGRESS, PBM_GETPOS, 0, 0));
}

void SetupSession::Click(int item)
{
    // Sending would block until the click is handled, and a click that opens a message box would
    // then wait for an answer that only this thread gives.
    PostMessageW(GetDlgItem(wizard_, item), BM_CLICK, 0, 0);
}

void SetupSession::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageW(wizard_, message, wParam, lParam);
}

// The keys are posted to the wizard's window, so they pass through the program's message loop as
// typed keys do.
void SetupSession::PressKey(UINT key)
{
    PostMessageW(wizard_, WM_KEYDOWN, key, 1);
    PostMessageW(wizard_, WM_KEYUP, key, 0xC0000001);
}

void SetupSession::Screenshot(const std::wstring& name) const
{
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"SETUP_SCREENSHOT_DIR", folder, MAX_PATH);
    // The call returns 0 for an unset variable and the needed size for a value too long for the
    // buffer; neither leaves a usable folder.
    if (length == 0 || length >= MAX_PATH || !wizard_)
        return;
    // Let the last change reach the screen first.
    Sleep(300);
    RECT rect;
    GetWindowRect(wizard_, &rect);
    // The picture is copied from the screen, so a window that covers the wizard shows up in it.
    SaveScreenPart(rect, std::wstring(folder) + L"\\" + name + L".bmp");
}
