#include "LanguageLibrary.h"

#include "SetupSettings.h"
#include "TextBuffers.h"

#include <cwchar>

HMODULE g_hLanguageDll = nullptr;

namespace {

using UiLanguageFn = LANGID(WINAPI*)();

UiLanguageFn KernelLanguageFunction(const char* name)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, name) : nullptr;
    return proc ? reinterpret_cast<UiLanguageFn>(reinterpret_cast<void (*)()>(proc)) : nullptr;
}

HMODULE TryUiLanguage(const wchar_t* programPath, const char* functionName)
{
    UiLanguageFn uiLanguage = KernelLanguageFunction(functionName);
    return uiLanguage ? TryLanguageDll(programPath, uiLanguage()) : nullptr;
}

} // namespace

bool LanguageLibraryName(const wchar_t* programPath, const wchar_t* abbreviation, wchar_t* out)
{
    out[0] = L'\0';
    const wchar_t* extension = std::wcsstr(programPath, L".exe");
    if (!extension)
        return false;
    wchar_t stem[MAX_PATH];
    size_t stemLength = static_cast<size_t>(extension - programPath);
    if (stemLength >= MAX_PATH)
        return false;
    std::wmemcpy(stem, programPath, stemLength);
    stem[stemLength] = L'\0';
    return ComposeInto(out, MAX_PATH, {stem, abbreviation, L".DLL"});
}

HMODULE TryLanguageDll(const wchar_t* programPath, LANGID language)
{
    wchar_t abbreviation[4] = {};
    if (!GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SABBREVLANGNAME, abbreviation, 4))
        return nullptr;
    if (lstrcmpiW(abbreviation, L"DEU") == 0)
        g_bGermanFolders = TRUE;
    wchar_t libraryPath[MAX_PATH];
    if (!LanguageLibraryName(programPath, abbreviation, libraryPath))
        return nullptr;
    if (GetFileAttributesW(libraryPath) == INVALID_FILE_ATTRIBUTES &&
        !LanguageLibraryName(programPath, L"ENU", libraryPath))
        return nullptr;
    return LoadLibraryW(libraryPath);
}

HMODULE LoadLanguageDll(const wchar_t* programPath)
{
    HMODULE library = TryUiLanguage(programPath, "GetUserDefaultUILanguage");
    if (!library)
        library = TryUiLanguage(programPath, "GetSystemDefaultUILanguage");
    if (!library)
        library = TryLanguageDll(programPath, GetUserDefaultLangID());
    if (!library)
        library = TryLanguageDll(programPath, GetSystemDefaultLangID());
    return library;
}
