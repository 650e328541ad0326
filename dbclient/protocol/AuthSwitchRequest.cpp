/*
 * Reads an auth switch request. A payload of only the 0xFE header becomes the old-password form;
 * otherwise the plugin name and its data follow.
 */
#include "dbclient/protocol/AuthSwitchRequest.h"

#include "dbclient/protocol/ByteReader.h"

namespace velmor::db::protocol {

Parsed<AuthSwitchRequest> ParseAuthSwitchRequest(std::span<const std::uint8_t> payload) {
  ByteReader in(payload);
  std::uint8_t header = 0;
  if (!in.Int1(header) || header != kAuthSwitchHeader) {
    return Parsed<AuthSwitchRequest>::Error("the packet is not an auth switch request");
  }
  AuthSwitchRequest req;
  // Nothing after the header means the one-byte old form, which gets a fixed plugin name rather
  // than an empty one.
  if (in.AtEnd()) {
    req.oldPassword = true;
    req.pluginName = "mysql_old_password";
    return req;
  }
  if (!in.NulTerminated(req.pluginName)) {
    return Parsed<AuthSwitchRequest>::Error("the auth switch request's plugin name is not NUL-terminated");
  }
  auto data = in.Rest();
  // Only one trailing NUL is dropped: 20 scramble bytes plus a NUL give 20 bytes of data.
  req.data.assign(data.begin(), data.end());
  // The scramble is sent NUL-terminated (mysql_native_password,
  // caching_sha2_password); the NUL is not part of it.
  if (!req.data.empty() && req.data.back() == 0) req.data.pop_back();
  return req;
}

}  // namespace velmor::db::protocol
