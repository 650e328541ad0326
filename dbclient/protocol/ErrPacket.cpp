/*
 * Parses an ERR payload in wire order: the 0xFF header, the two-byte code, an optional '#' with a
 * five-byte SQL state, then the rest as the message.
 */
#include "dbclient/protocol/ErrPacket.h"

#include "dbclient/protocol/ByteReader.h"

namespace velmor::db::protocol {

Parsed<ErrPacket> ParseErrPacket(std::span<const std::uint8_t> payload) {
  ByteReader in(payload);
  std::uint8_t header = 0;
  if (!in.Int1(header) || header != kErrHeader) return Parsed<ErrPacket>::Error("the packet is not an ERR packet");
  ErrPacket err;
  if (!in.Int2(err.code)) {
    return Parsed<ErrPacket>::Error("the ERR packet of " + std::to_string(payload.size()) +
                                    " bytes is too short to hold an error code");
  }
  std::uint8_t marker = 0;
  // PeekInt1 does not consume, so when the byte is not '#' it stays the first byte of the message.
  if (in.PeekInt1(marker) && marker == '#') {
    std::span<const std::uint8_t> state;
    in.Int1(marker);
    if (!in.Fixed(5, state)) return Parsed<ErrPacket>::Error("the ERR packet's SQL state is cut short");
    err.sqlState.assign(state.begin(), state.end());
  }
  auto text = in.Rest();
  err.message.assign(text.begin(), text.end());
  return err;
}

}  // namespace velmor::db::protocol
