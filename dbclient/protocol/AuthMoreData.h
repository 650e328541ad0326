#pragma once
// Protocol::AuthMoreData (MySQL client/server protocol, "Connection Phase"):
//   int<1> 0x01, string<EOF> authentication method data.
// caching_sha2_password uses it for the fast-auth result (0x03 success,
// 0x04 full authentication needed) and for the server's PEM public key.
#include <cstdint>
#include <span>
#include <vector>

#include "dbclient/protocol/Parsed.h"

namespace velmor::db::protocol {

inline constexpr std::uint8_t kAuthMoreDataHeader = 0x01;

struct AuthMoreData {
  std::vector<std::uint8_t> data;
};

Parsed<AuthMoreData> ParseAuthMoreData(std::span<const std::uint8_t> payload);

}  // namespace velmor::db::protocol
