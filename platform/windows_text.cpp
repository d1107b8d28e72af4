/*
 * Each conversion asks Windows for the length first, then fills a string of exactly that size.
 * SystemErrorText passes the system's wide message through Utf8FromWide.
 */
#include "windows_text.h"

namespace corvan {

std::wstring WideFromUtf8(std::string_view text) {
    // Windows treats a zero input length as an error, so empty text never reaches it.
    if (text.empty()) return {};
    // The explicit length means the view needs no terminator, and none is counted in the result.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

std::string SystemErrorText(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = length ? Utf8FromWide(std::wstring_view(message, length)) : std::string("error");
    // FormatMessageW allocated this buffer, so it is freed once the text is copied. A code without
    // a message yields "error" and the number.
    if (message) ::LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text + " (" + std::to_string(error) + ")";
}

}  // namespace corvan
