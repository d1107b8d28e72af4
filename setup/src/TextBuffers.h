#pragma once
// Fixed-size wide-character buffers, filled only when the whole text fits:
// a path that is too long must never arrive cut to a shorter, different path.
#include <cstddef>
#include <initializer_list>

// Joins the parts into out (capacity characters including the terminating
// zero). When the joined text does not fit, out becomes empty and the result
// is false.
bool ComposeInto(wchar_t* out, size_t capacity, std::initializer_list<const wchar_t*> parts);

template <size_t N>
bool Compose(wchar_t (&out)[N], std::initializer_list<const wchar_t*> parts)
{
    return ComposeInto(out, N, parts);
}

// Copies text into out when it fits, else leaves out empty.
template <size_t N>
bool CopyText(wchar_t (&out)[N], const wchar_t* text)
{
    return ComposeInto(out, N, {text});
}
