#pragma once
// Small file-system helpers for the tests: scratch folders, text files and
// the conversion of the build's own paths to the paths Wine shows them under.
#include <windows.h>

#include <string>
#include <vector>

// A fresh, empty folder under the temporary folder, ending in a backslash.
std::wstring MakeScratchFolder(const std::wstring& name);
void DeleteTree(const std::wstring& path);
bool PathExists(const std::wstring& path);
void WriteTextFile(const std::wstring& path, const std::string& text);
std::string ReadTextFile(const std::wstring& path);
void CopyFileOrFail(const std::wstring& from, const std::wstring& to);
// Names of the entries of a folder (without "." and ".."), sorted.
std::vector<std::wstring> FolderEntries(const std::wstring& folder);
// A path of the build tree ("/work/build/...") as Wine's Z: drive shows it.
std::wstring FromBuildPath(const char* unixPath);
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
