/*
 * Creates and deletes shell link files on the user's desktop and in a subfolder of the common
 * Start-menu programs. Creating starts COM for the call, fills a link object, works out the file's
 * path, removes an older link of that name and saves the new one. Deleting needs only the path and
 * no COM.
 */
#include "Shortcuts.h"

#include "InstallLayout.h"
#include "TextBuffers.h"

#include <objbase.h>
#include <shlobj.h>

namespace {

// COM for the span of one shortcut operation.
class ComScope {
public:
    // CoInitialize also succeeds when COM is already running on the thread, and that call must be
    // balanced too. After a failure there is nothing to undo.
    ComScope() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope()
    {
        if (initialised_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (pointer_)
            pointer_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    Interface* operator->() const { return pointer_; }
    // For calls that store a new interface here. The pointer must still be empty, since an earlier
    // one would be overwritten without its Release.
    Interface** out() { return &pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// out must hold at least MAX_PATH characters, as SHGetFolderPathW is not told its size.
bool SpecialFolder(int csidl, wchar_t* out)
{
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, out));
}

bool DesktopLinkFile(const wchar_t* linkName, wchar_t (&out)[MAX_PATH])
{
    wchar_t desktop[MAX_PATH];
    return SpecialFolder(CSIDL_DESKTOPDIRECTORY, desktop) && Compose(out, {desktop, L"\\", linkName, L".lnk"});
}

bool ProgramsSubfolder(const wchar_t* subfolderName, wchar_t (&out)[MAX_PATH])
{
    wchar_t programs[MAX_PATH];
    return SpecialFolder(CSIDL_COMMON_PROGRAMS, programs) && Compose(out, {programs, L"\\", subfolderName});
}

bool CreateLink(const wchar_t* targetPath, const wchar_t* arguments, ComPtr<IShellLinkW>& link)
{
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.out()))))
        return false;
    if (FAILED(link->SetPath(targetPath)))
        return false;
    // Null arguments leave the link without any and count as success.
    return !arguments || SUCCEEDED(link->SetArguments(arguments));
}

bool SaveLink(ComPtr<IShellLinkW>& link, const wchar_t* linkFile)
{
    // The link object saves itself through its second interface, which is released on return.
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()))))
        return false;
    return SUCCEEDED(file->Save(linkFile, TRUE));
}

} // namespace

BOOL CreateDesktopShortcut(const wchar_t* targetPath, const wchar_t* linkName)
{
    // Declared before the link pointer so that it is destroyed after it: the link must be released
    // before COM is shut down.
    ComScope com;
    ComPtr<IShellLinkW> link;
    wchar_t linkFile[MAX_PATH];
    if (!CreateLink(targetPath, nullptr, link) || !DesktopLinkFile(linkName, linkFile))
        return FALSE;
    if (FileExists(linkFile))
        DeleteDesktopShortcut(linkName);
    return SaveLink(link, linkFile);
}

BOOL DeleteDesktopShortcut(const wchar_t* linkName)
{
    wchar_t linkFile[MAX_PATH];
    return DesktopLinkFile(linkName, linkFile) && DeleteFileW(linkFile);
}

BOOL CreateProgramsShortcut(const wchar_t* subfolderName, const wchar_t* targetPath, const wchar_t* linkName,
                            const wchar_t* arguments)
{
    ComScope com;
    ComPtr<IShellLinkW> link;
    wchar_t subfolder[MAX_PATH];
    wchar_t linkFile[MAX_PATH];
    if (!CreateLink(targetPath, arguments, link) || !ProgramsSubfolder(subfolderName, subfolder) ||
        !Compose(linkFile, {subfolder, L"\\", linkName, L".lnk"}))
        return FALSE;
    // Only an existing folder can hold an older link. A folder that cannot be created is not
    // reported here; the save then fails and gives the result.
    if (!FileExists(subfolder))
        CreateDirectoryW(subfolder, nullptr);
    else if (FileExists(linkFile))
        DeleteProgramsShortcut(subfolderName, linkName, FALSE);
    return SaveLink(link, linkFile);
}

BOOL DeleteProgramsShortcut(const wchar_t* subfolderName, const wchar_t* linkName, BOOL removeFolder)
{
    wchar_t subfolder[MAX_PATH];
    wchar_t linkFile[MAX_PATH];
    if (!ProgramsSubfolder(subfolderName, subfolder) || !Compose(linkFile, {subfolder, L"\\", linkName, L".lnk"}))
        return FALSE;
    // The link goes first, as it would keep the folder from being empty. The result tells of the
    // link alone, so a folder that stays behind does not turn it into a failure.
    BOOL deleted = DeleteFileW(linkFile);
    if (removeFolder)
        RemoveDirectoryW(subfolder);
    return deleted;
}
