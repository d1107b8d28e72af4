/*
 * Prepares and inspects files for the tests through Win32 calls and standard streams.
 * MakeScratchFolder clears its folder with DeleteTree, which in turn walks the tree through
 * FolderEntries. Paths are wide strings throughout, and Narrow turns them into UTF-8 for failure
 * messages. WriteTextFile and CopyFileOrFail report failure with fatal assertions, which leave
 * only the helper itself: the calling test goes on.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

std::wstring MakeScratchFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its path with a backslash, so none is added before the prefix.
    std::wstring folder = std::wstring(temp) + L"ferrant-" + name + L"\\";
    // The folder's name is the same on each run, so what an earlier run left there has to go
    // first.
    DeleteTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void DeleteTree(const std::wstring& path)
{
    // Without its trailing backslash the path can be joined to an entry's name with exactly one.
    std::wstring folder = path;
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(folder.c_str());
        return;
    }
    // RemoveDirectoryW takes only an empty folder, so the entries go first, depth first.
    for (const std::wstring& entry : FolderEntries(folder))
        DeleteTree(folder + L"\\" + entry);
    RemoveDirectoryW(folder.c_str());
}

bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteTextFile(const std::wstring& path, const std::string& text)
{
    // Binary mode keeps "\r\n" and "\n" as the text gives them.
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.good()) << Narrow(path);
}

std::string ReadTextFile(const std::wstring& path)
{
    // A file that cannot be opened reads as an empty string; use PathExists to tell the two apart.
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void CopyFileOrFail(const std::wstring& from, const std::wstring& to)
{
    // FALSE lets the copy replace an existing file.
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << Narrow(from) << " -> " << Narrow(to);
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    std::vector<std::wstring> entries;
    WIN32_FIND_DATAW found;
    std::wstring pattern = folder;
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    HANDLE search = FindFirstFileW((pattern + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    // FindFirstFileW has already filled in the first entry, so the loop handles it before asking
    // for the next.
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of the search depends on the file system; sorting lets tests compare whole lists.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::wstring FromBuildPath(const char* unixPath)
{
    // For example "/work/build/a" becomes "Z:\work\build\a".
    std::wstring path = L"Z:" + Widen(unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::wstring Widen(const std::string& text)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and an empty text gives 0 and an empty result.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    // Measures first and converts second, as Widen does in the other direction.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}
