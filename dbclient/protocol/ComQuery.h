#pragma once
// COM_QUERY (MySQL client/server protocol, "COM_QUERY"):
//   int<1> command 0x03, string<EOF> query.
// It opens a new command phase, so its packet carries sequence id 0 and the
// server's answer starts at 1 (see ResultSetReader).
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmor::db::protocol {

inline constexpr std::uint8_t kComQuery = 0x03;

// Appends the framed request to out. False (nothing appended) when the text
// does not fit one packet: the queries this program sends are a few hundred
// bytes, so splitting at 16 MiB - 1 is not worth its own code path.
bool BuildComQuery(std::string_view query, std::vector<std::uint8_t>& out);

}  // namespace velmor::db::protocol
