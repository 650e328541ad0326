#pragma once
// The toolkit's UTF-16 text and the W functions' wchar_t strings are the same
// code units on Windows; these copy between the two spellings.
#include <string>

#include "common/Text.h"

namespace velmor::vcl::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring Wide(TextView text) { return std::wstring(text.begin(), text.end()); }

inline Text FromWide(const wchar_t* text, std::size_t length) { return Text(text, text + length); }

}  // namespace velmor::vcl::win32
