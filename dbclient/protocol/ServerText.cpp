/*
 * Prepares server-sent text for messages: Printable keeps at most limit bytes, turns control bytes
 * into spaces and marks a cut with "..."; Hex spells a byte in uppercase.
 */
#include "dbclient/protocol/ServerText.h"

namespace velmor::db::protocol {

std::string Printable(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text.substr(0, limit)) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7F ? ' ' : c);
  }
  if (text.size() > limit) out += "...";
  return out;
}

std::string Hex(std::uint8_t b) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 0xF];
}

}  // namespace velmor::db::protocol
