#pragma once
// The HTTP CONNECT request that opens the tunnel (RFC 9110 section 9.3.6):
//
//   CONNECT <host>:<port> HTTP/1.0 CR LF
//   CR LF
//
// or, when a proxy user is given, HTTP/1.1 and one header line between:
//
//   Proxy-Authorization: Basic <base64(utf8(user ":" password))> CR LF
//
// Basic credentials (RFC 7617) go with the first request, without waiting
// for a challenge. No other header is sent: no Host, no User-Agent.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/Secret.h"
#include "common/Text.h"

namespace velmor::db::proxy {

class ConnectRequest {
 public:
  // The request for `host` (as written, it is not looked up here) and
  // `port`. On failure returns nullopt and sets `problem` to an English
  // sentence that never contains the credentials.
  static std::optional<ConnectRequest> Build(TextView host, std::uint16_t port, TextView user,
                                             const Secret& password, std::string& problem);

  // The bytes carry the proxy password in Base64.
  std::span<const std::uint8_t> Bytes() const noexcept { return bytes_.Bytes(); }

 private:
  ConnectRequest() = default;
  SecretBytes bytes_;
};

}  // namespace velmor::db::proxy
