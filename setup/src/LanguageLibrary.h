#pragma once
// The language library: a resource-only module beside the setup program
// whose string table supplies the wizard's texts. Its name is the
// lower-cased program path without the ".exe" that ends it, the language's
// three-letter abbreviation and ".DLL", with the "ENU" library as the
// fallback.
#include <windows.h>

extern HMODULE g_hLanguageDll;

// Forms the library name for a lower-cased program path and an abbreviation
// into out (MAX_PATH characters). False when the path does not end in
// ".exe" or the name would not fit.
bool LanguageLibraryName(const wchar_t* programPath, const wchar_t* abbreviation, wchar_t* out);

// Loads a language library for its string table only: no code of it runs.
HMODULE LoadLanguageLibraryFile(const wchar_t* path);
