#pragma once
// The language library: a resource-only module beside the setup program
// whose string table supplies the wizard's texts. Its name is the lower-cased
// program path up to its first ".exe", the language's three-letter
// abbreviation and ".DLL", with the "ENU" library as the fallback.
#include <windows.h>

extern HMODULE g_hLanguageDll;

// Forms the library name for a lower-cased program path and an abbreviation
// into out (MAX_PATH characters). False when the path holds no ".exe" or the
// name would not fit.
bool LanguageLibraryName(const wchar_t* programPath, const wchar_t* abbreviation, wchar_t* out);

// Tries one language; sets g_bGermanFolders when its abbreviation is "DEU".
HMODULE TryLanguageDll(const wchar_t* programPath, LANGID language);

// Tries the user's and the system's interface and default languages in turn.
HMODULE LoadLanguageDll(const wchar_t* programPath);
