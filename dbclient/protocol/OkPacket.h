#pragma once
// OK_Packet as it ends a login (MySQL client/server protocol, "OK_Packet"),
// for a client that asked for neither CLIENT_SESSION_TRACK nor
// CLIENT_DEPRECATE_EOF:
//   int<1> 0x00, int<lenenc> affected_rows, int<lenenc> last_insert_id,
//   int<2> status_flags, int<2> warnings, string<EOF> info.
#include <cstdint>
#include <span>
#include <string>

#include "dbclient/protocol/Parsed.h"

namespace velmor::db::protocol {

inline constexpr std::uint8_t kOkHeader = 0x00;

struct OkPacket {
  std::uint64_t affectedRows = 0;
  std::uint64_t lastInsertId = 0;
  std::uint16_t statusFlags = 0;
  std::uint16_t warnings = 0;
  std::string info;
};

Parsed<OkPacket> ParseOkPacket(std::span<const std::uint8_t> payload);

}  // namespace velmor::db::protocol
