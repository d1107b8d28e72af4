/*
 * Measures all parts before copying any, so a text that is too long is never written in part.
 */
#include "TextBuffers.h"

#include <cwchar>

bool ComposeInto(wchar_t* out, size_t capacity, std::initializer_list<const wchar_t*> parts)
{
    size_t total = 0;
    for (const wchar_t* part : parts)
        total += std::wcslen(part);
    if (capacity == 0)
        return false;
    out[0] = L'\0';
    // Equal is too long as well: the terminating zero needs a place.
    if (total >= capacity)
        return false;
    wchar_t* end = out;
    for (const wchar_t* part : parts) {
        size_t length = std::wcslen(part);
        std::wmemcpy(end, part, length);
        end += length;
    }
    *end = L'\0';
    return true;
}
