/*
 * Converts between the program's UTF-16 text and UTF-8, and offers blank trimming and ASCII-only
 * case folding. FromUtf8 decodes the bytes into code points and writes each with AppendUtf16, as
 * one unit or as a surrogate pair. The opposite direction runs through a single byte walker,
 * EachUtf8Byte, which both counts and writes bytes. Utf8Size and EncodeUtf8 therefore always
 * agree, and ToUtf8 sizes its string before filling it.
 */
#include "common/Text.h"

#include <cstdint>

namespace velmor {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(Text& out, char32_t cp) {
  // Code points from 0x10000 up need a surrogate pair: for U+1F600, cp becomes 0xF600, the high
  // unit is 0xD800 + 0x3D = 0xD83D and the low one is 0xDC00 + 0x200 = 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Hands each UTF-8 byte of `text` to `put`; unpaired surrogates become U+FFFD.
template <class Put>
void EachUtf8Byte(TextView text, Put put) {
  const auto emit = [&put](std::uint32_t b) { put(static_cast<char>(static_cast<std::uint8_t>(b))); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate combines only with a low surrogate right after it, and the pair is consumed
    // as one code point.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      emit(cp);
    } else if (cp < 0x800) {
      emit(0xC0 | (cp >> 6));
      emit(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      emit(0xE0 | (cp >> 12));
      emit(0x80 | ((cp >> 6) & 0x3F));
      emit(0x80 | (cp & 0x3F));
    } else {
      emit(0xF0 | (cp >> 18));
      emit(0x80 | ((cp >> 12) & 0x3F));
      emit(0x80 | ((cp >> 6) & 0x3F));
      emit(0x80 | (cp & 0x3F));
    }
  }
}
}  // namespace

Text FromUtf8(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<std::uint8_t>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07u, min = 0x10000;
    }
    bool ok = len != 0 && i + len <= utf8.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<std::uint8_t>(utf8[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values above U+10FFFF and
    // encoded surrogates.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      AppendUtf16(out, cp);
      i += len;
    } else {
      // Only the lead byte is replaced and skipped, so the next byte is tried again as a lead; a
      // truncated E2 82 at the end thus yields one U+FFFD per byte.
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
    }
  }
  return out;
}

std::size_t Utf8Size(TextView text) {
  std::size_t size = 0;
  EachUtf8Byte(text, [&size](char) { ++size; });
  return size;
}

void EncodeUtf8(TextView text, char* out) {
  EachUtf8Byte(text, [&out](char b) { *out++ = b; });
}

std::string ToUtf8(TextView text) {
  // The string gets its final size first and is then written in place; both passes use the same
  // walker, so the count matches the bytes written.
  std::string out(Utf8Size(text), '\0');
  EncodeUtf8(text, out.data());
  return out;
}

bool AllBlank(TextView text) {
  for (char16_t c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

TextView TrimBlanks(TextView text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char16_t AsciiLower(char16_t c) {
  // Only A to Z move, by 32; every other unit, non-ASCII capitals included, passes unchanged.
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

Text AsciiFolded(TextView text) {
  Text out(text);
  for (char16_t& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoreAsciiCase(TextView a, TextView b) {
  // Folding keeps the length, so texts of unequal length can never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace velmor
