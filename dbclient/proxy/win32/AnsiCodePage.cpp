/*
 * Converts between UTF-16 text and the Windows ANSI code page. ToAnsi refuses any character the
 * code page cannot hold rather than writing a substitute, and AnsiToUtf8 decodes bytes to UTF-8 by
 * way of UTF-16.
 */
#include <windows.h>

#include "dbclient/proxy/AnsiCodePage.h"

namespace velmor::db::proxy {

// The casts to wchar_t below rely on both types having the same width.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::optional<std::string> ToAnsi(TextView text) {
  if (text.empty()) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  // WideCharToMultiByte refuses WC_NO_BEST_FIT_CHARS and the default-char
  // flag for UTF-8, which Windows 10 allows as the ANSI code page; there
  // WC_ERR_INVALID_CHARS catches what cannot be written.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int needed = WideCharToMultiByte(CP_ACP, flags, wide, length, nullptr, 0, nullptr, usedDefaultOut);
  // A result of zero means the call failed; usedDefault set means some character would have been
  // replaced, so the text is refused rather than altered.
  if (needed <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  // The second call fills the buffer sized by the first; any other count is refused too.
  if (WideCharToMultiByte(CP_ACP, flags, wide, length, out.data(), needed, nullptr, usedDefaultOut) != needed ||
      usedDefault) {
    return std::nullopt;
  }
  return out;
}

std::string AnsiToUtf8(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  const auto* raw = reinterpret_cast<const char*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, raw, length, nullptr, 0);
  // A failed measure yields an empty string.
  if (needed <= 0) return {};
  Text wide(static_cast<std::size_t>(needed), u'\0');
  MultiByteToWideChar(CP_ACP, 0, raw, length, reinterpret_cast<wchar_t*>(wide.data()), needed);
  return ToUtf8(wide);
}

}  // namespace velmor::db::proxy
