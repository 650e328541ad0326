#pragma once
// The system's ANSI code page, in which the CONNECT request is written and
// the proxy's reply is read: CP_ACP on Windows, UTF-8 elsewhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/Text.h"

namespace velmor::db::proxy {

// The text's bytes in the ANSI code page; nullopt when a character has no
// exact form there (no best-fit substitution: a changed host name would
// send the proxy somewhere else).
std::optional<std::string> ToAnsi(TextView text);

// Bytes in the ANSI code page as UTF-8, for diagnostics; bytes that do not
// decode become U+FFFD.
std::string AnsiToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace velmor::db::proxy
