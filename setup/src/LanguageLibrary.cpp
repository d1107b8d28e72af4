/*
 * Turns the setup program's path into the path of a language's resource library and maps that file
 * as data; CSetupApp::TryLanguageDll calls the two steps in turn and CSetupApp::ExitInstance frees
 * the module.
 */
#include "LanguageLibrary.h"

#include "TextBuffers.h"

#include <cwchar>

HMODULE g_hLanguageDll = nullptr;

namespace {

const wchar_t kProgramExtension[] = L".exe";

} // namespace

bool LanguageLibraryName(const wchar_t* programPath, const wchar_t* abbreviation, wchar_t* out)
{
    out[0] = L'\0';
    size_t length = std::wcslen(programPath);
    size_t extensionLength = std::wcslen(kProgramExtension);
    // The comparison heeds case, so the caller lower-cases the path first; "d:\setup.exe" with
    // "DEU" then gives "d:\setupDEU.DLL", while a bare ".exe" is refused.
    if (length <= extensionLength || std::wcscmp(programPath + length - extensionLength, kProgramExtension) != 0)
        return false;
    wchar_t stem[MAX_PATH];
    size_t stemLength = length - extensionLength;
    if (stemLength >= MAX_PATH)
        return false;
    std::wmemcpy(stem, programPath, stemLength);
    stem[stemLength] = L'\0';
    return ComposeInto(out, MAX_PATH, {stem, abbreviation, L".DLL"});
}

HMODULE LoadLanguageLibraryFile(const wchar_t* path)
{
    HMODULE library = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // Windows before Vista knows only the data-file flag.
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER)
        library = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return library;
}
