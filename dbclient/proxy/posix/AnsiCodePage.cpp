#include "dbclient/proxy/AnsiCodePage.h"

#include <string_view>

namespace velmor::db::proxy {

// The "ANSI code page" of a POSIX system is taken to be UTF-8.
std::optional<std::string> ToAnsi(TextView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;  // an unpaired surrogate has no UTF-8 form
    }
  }
  return ToUtf8(text);
}

std::string AnsiToUtf8(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return ToUtf8(FromUtf8(raw));
}

}  // namespace velmor::db::proxy
