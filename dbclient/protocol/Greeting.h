#pragma once
// Protocol::HandshakeV10, the server's first packet (MySQL client/server
// protocol, "Connection Phase > Initial Handshake > Protocol::HandshakeV10").
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dbclient/protocol/Parsed.h"

namespace velmor::db::protocol {

struct Greeting {
  std::uint8_t protocolVersion = 0;   // int<1>, always 10 for us
  std::string serverVersion;          // string<NUL>, e.g. "5.5.5-10.11.6-MariaDB-0+deb12u1"
  std::uint32_t connectionId = 0;     // int<4> thread id
  std::vector<std::uint8_t> scramble; // auth-plugin-data part 1 + part 2, trailing NUL dropped
  std::uint32_t capabilities = 0;     // int<2> lower + int<2> upper capability flags
  std::uint8_t characterSet = 0;      // int<1> server default collation
  std::uint16_t statusFlags = 0;      // int<2>
  std::string authPluginName;         // string<NUL>; empty when CLIENT_PLUGIN_AUTH is not set
};

// Parses one greeting payload (framing already removed). The caller has
// checked that the payload does not start with 0xFF (an ERR packet).
Parsed<Greeting> ParseGreeting(std::span<const std::uint8_t> payload);

}  // namespace velmor::db::protocol
