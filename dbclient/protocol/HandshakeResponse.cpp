/*
 * Serializes a HandshakeResponse41 payload: checks the fields it cannot encode, then writes them
 * in wire order, adding database and plugin name only when their flags are set.
 */
#include "dbclient/protocol/HandshakeResponse.h"

namespace velmor::db::protocol {
namespace {

void PutInt4(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutNulString(std::vector<std::uint8_t>& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

}  // namespace

std::string BuildHandshakeResponse(const HandshakeResponse& r, std::vector<std::uint8_t>& payload) {
  // Cleared first, and every check returns before anything is written, so a refused build leaves
  // the payload empty.
  payload.clear();
  const bool withDb = (r.capabilities & kClientConnectWithDb) != 0;
  const bool withPlugin = (r.capabilities & kClientPluginAuth) != 0;
  // A NUL would end the field early and shift every later field, so such input is refused before
  // anything is written.
  if (r.user.find('\0') != std::string_view::npos) return "the user name contains a NUL character";
  if (withDb && r.database.find('\0') != std::string_view::npos) return "the database name contains a NUL character";
  if (withPlugin && r.pluginName.find('\0') != std::string_view::npos) return "the plugin name contains a NUL character";
  // The length prefix is one byte, so 255 is the largest auth response.
  if (r.authResponse.size() > 255) return "the auth response is longer than 255 bytes";

  PutInt4(payload, r.capabilities);
  PutInt4(payload, r.maxPacketSize);
  payload.push_back(r.characterSet);
  payload.insert(payload.end(), 23, std::uint8_t{0});
  PutNulString(payload, r.user);
  payload.push_back(static_cast<std::uint8_t>(r.authResponse.size()));
  payload.insert(payload.end(), r.authResponse.begin(), r.authResponse.end());
  if (withDb) PutNulString(payload, r.database);
  if (withPlugin) PutNulString(payload, r.pluginName);
  return {};
}

}  // namespace velmor::db::protocol
