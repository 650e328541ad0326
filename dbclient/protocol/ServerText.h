#pragma once
// How the protocol layer words what a server sent, for its own messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor::db::protocol {

// A server's text as printable text of bounded length: control characters
// become spaces, and "..." marks a text cut at `limit` bytes.
std::string Printable(std::string_view text, std::size_t limit);

// One byte as "0x1F".
std::string Hex(std::uint8_t b);

}  // namespace velmor::db::protocol
