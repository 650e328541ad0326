#pragma once
// Protocol::HandshakeResponse41 (MySQL client/server protocol,
// "Connection Phase > Protocol::HandshakeResponse41"):
//   int<4> client_flag, int<4> max_packet_size, int<1> character_set,
//   string[23] filler (zero), string<NUL> username,
//   int<1> auth_response length + string[n] auth_response   (CLIENT_SECURE_CONNECTION),
//   string<NUL> database                                     (CLIENT_CONNECT_WITH_DB),
//   string<NUL> client_plugin_name                           (CLIENT_PLUGIN_AUTH).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/protocol/Capabilities.h"

namespace velmor::db::protocol {

struct HandshakeResponse {
  std::uint32_t capabilities = 0;
  std::uint32_t maxPacketSize = kMaxPacketSizeAnnounced;
  std::uint8_t characterSet = kUtf8mb4GeneralCi;
  std::string_view user;
  std::span<const std::uint8_t> authResponse;
  std::string_view database;    // written when capabilities has CLIENT_CONNECT_WITH_DB
  std::string_view pluginName;  // written when capabilities has CLIENT_PLUGIN_AUTH
};

// The payload (framing is the caller's). Returns why it cannot be built
// (a NUL inside a NUL-terminated field, an auth response over 255 bytes),
// or an empty string.
std::string BuildHandshakeResponse(const HandshakeResponse& response, std::vector<std::uint8_t>& payload);

}  // namespace velmor::db::protocol
