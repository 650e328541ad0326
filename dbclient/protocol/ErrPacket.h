#pragma once
// ERR_Packet (MySQL client/server protocol, "ERR_Packet"):
//   int<1> 0xFF, int<2> error_code,
//   [string[1] '#' sql_state_marker, string[5] sql_state], string<EOF> error_message.
// The SQL state is present with CLIENT_PROTOCOL_41, but an ERR sent in place
// of the greeting (1040 too many connections, 1130 host not allowed) comes
// before any capabilities are agreed and often lacks it, so it is optional.
#include <cstdint>
#include <span>
#include <string>

#include "dbclient/protocol/Parsed.h"

namespace velmor::db::protocol {

inline constexpr std::uint8_t kErrHeader = 0xFF;

struct ErrPacket {
  std::uint16_t code = 0;
  std::string sqlState;  // five characters, or empty when the marker is absent
  std::string message;   // the server's text, as sent
};

Parsed<ErrPacket> ParseErrPacket(std::span<const std::uint8_t> payload);

}  // namespace velmor::db::protocol
