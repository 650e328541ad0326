#pragma once
// Protocol::AuthSwitchRequest (MySQL client/server protocol,
// "Connection Phase > Authentication Method Switch"):
//   int<1> 0xFE, string<NUL> plugin name, string<EOF> auth plugin data.
// A lone 0xFE is Protocol::OldAuthSwitchRequest: a request for the pre-4.1
// mysql_old_password hash, which this client does not speak.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dbclient/protocol/Parsed.h"

namespace velmor::db::protocol {

inline constexpr std::uint8_t kAuthSwitchHeader = 0xFE;

struct AuthSwitchRequest {
  bool oldPassword = false;         // the one-byte OldAuthSwitchRequest
  std::string pluginName;
  std::vector<std::uint8_t> data;  // the new scramble, trailing NUL dropped
};

Parsed<AuthSwitchRequest> ParseAuthSwitchRequest(std::span<const std::uint8_t> payload);

}  // namespace velmor::db::protocol
