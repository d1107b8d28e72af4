#pragma once
// The wizard's worker: runs one install or uninstall off the user interface
// thread and reports only by posting WM_SETUP_PROGRESS to the dialog.
#include <windows.h>

constexpr UINT WM_SETUP_PROGRESS = WM_USER + 100;

// The first parameter of WM_SETUP_PROGRESS; the second is 1 for success.
enum SetupProgressCode : WPARAM {
    kInstallStarted = 1,
    kInstallDone = 2,
    kInstallFailed = 3,
    kUninstallStarted = 4,
    kUninstallDone = 5,
    kUninstallFailed = 6,
};

enum SetupMode : int { kModeInstall = 0, kModeUninstall = 1 };

struct SetupWorkerParams {
    wchar_t sourceFolder[MAX_PATH];
    HWND dialog;
    int mode;
};

// The worker's routine: reads the settings, posts the start report, runs
// the engine and posts the done report with the engine's result. Returns 1.
DWORD SetupWorkerThread(const SetupWorkerParams& params);

// Starts SetupWorkerThread on a new thread that owns params from then on.
// False (and params released) when no thread could be started.
bool StartSetupWorker(SetupWorkerParams* params);
