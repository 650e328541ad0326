#pragma once
// The program's text type is UTF-16 on every platform, as Windows' own strings
// are; conversions to UTF-8 happen only at the edges (FLTK, POSIX, output).
#include <string>
#include <string_view>

namespace velmor {

using Text = std::u16string;
using TextView = std::u16string_view;

// Ill-formed input becomes U+FFFD rather than being dropped.
Text FromUtf8(std::string_view utf8);
std::string ToUtf8(TextView text);
// The same encoding into memory the caller owns (a secret's buffer): exactly
// Utf8Size(text) bytes are written.
std::size_t Utf8Size(TextView text);
void EncodeUtf8(TextView text, char* out);

// Blanks as the connect string and the window's edits count them: the space
// and every control character below it.
constexpr bool IsBlank(char16_t c) { return c <= u' '; }
bool AllBlank(TextView text);  // true for an empty text too
TextView TrimBlanks(TextView text);

// ASCII-only case folding, for protocol keys and switches.
char16_t AsciiLower(char16_t c);
Text AsciiFolded(TextView text);
bool EqualsIgnoreAsciiCase(TextView a, TextView b);

// Locale-aware lower case of the platform (CharLowerBuffW on Windows).
Text LowerCase(TextView text);

}  // namespace velmor
