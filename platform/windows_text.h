// Text between the program's UTF-8 strings and the wide-character strings
// of the Windows services, and the system's text for an error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace corvan {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's message for `error` without its line break, and the number.
std::string SystemErrorText(DWORD error);

}  // namespace corvan
