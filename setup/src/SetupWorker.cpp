/*
 * Carries one install or uninstall from the dialog to the setup engine on a separate thread.
 * StartSetupWorker passes the parameter block to WorkerEntry, which owns it and calls
 * SetupWorkerThread. That routine reads the settings afresh and posts a start and a done report
 * around the engine call.
 */
#include "SetupWorker.h"

#include "SetupEngine.h"
#include "SetupSettings.h"

#include <process.h>

#include <memory>

namespace {

unsigned __stdcall WorkerEntry(void* handedOver)
{
    // The thread's own copy: the dialog never touches it again.
    std::unique_ptr<SetupWorkerParams> params(static_cast<SetupWorkerParams*>(handedOver));
    return SetupWorkerThread(*params);
}

} // namespace

DWORD SetupWorkerThread(const SetupWorkerParams& params)
{
    SetupSettings settings;
    ReadSetupIni(params.sourceFolder, &settings, g_bBranded);
    if (params.mode == kModeUninstall) {
        // Posting does not wait for the dialog, so a busy window cannot hold up the engine.
        PostMessageW(params.dialog, WM_SETUP_PROGRESS, kUninstallStarted, 0);
        BOOL removed = UninstallPackage(settings);
        PostMessageW(params.dialog, WM_SETUP_PROGRESS, kUninstallDone, removed ? 1 : 0);
    } else {
        PostMessageW(params.dialog, WM_SETUP_PROGRESS, kInstallStarted, 0);
        BOOL installed = InstallPackage(params.sourceFolder, settings, FALSE);
        PostMessageW(params.dialog, WM_SETUP_PROGRESS, kInstallDone, installed ? 1 : 0);
    }
    return 1;
}

bool StartSetupWorker(SetupWorkerParams* params)
{
    uintptr_t thread = _beginthreadex(nullptr, 0, &WorkerEntry, params, 0, nullptr);
    if (!thread) {
        // No thread took over the block, so it is released here.
        delete params;
        return false;
    }
    // Nothing waits for the worker; it ends by itself after its report.
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}
