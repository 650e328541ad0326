/*
 * Checks the 0x01 header and copies the rest of the payload as the plugin's data. A missing header
 * or an empty remainder is an error.
 */
#include "dbclient/protocol/AuthMoreData.h"

#include "dbclient/protocol/ByteReader.h"

namespace velmor::db::protocol {

Parsed<AuthMoreData> ParseAuthMoreData(std::span<const std::uint8_t> payload) {
  ByteReader in(payload);
  std::uint8_t header = 0;
  if (!in.Int1(header) || header != kAuthMoreDataHeader) {
    return Parsed<AuthMoreData>::Error("the packet is not an auth more data packet");
  }
  auto data = in.Rest();
  if (data.empty()) return Parsed<AuthMoreData>::Error("the auth more data packet carries no data");
  return AuthMoreData{{data.begin(), data.end()}};
}

}  // namespace velmor::db::protocol
