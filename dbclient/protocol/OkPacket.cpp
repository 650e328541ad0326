/*
 * Turns an OK packet payload into an OkPacket by reading the header byte, two length-encoded
 * counters, the status flags, the warning count and the trailing info text in that order; a field
 * cut short becomes an error message naming it.
 */
#include "dbclient/protocol/OkPacket.h"

#include "dbclient/protocol/ByteReader.h"

namespace velmor::db::protocol {
namespace {

Parsed<OkPacket> Cut(const char* where) {
  return Parsed<OkPacket>::Error(std::string("the OK packet ends inside ") + where);
}

}  // namespace

Parsed<OkPacket> ParseOkPacket(std::span<const std::uint8_t> payload) {
  ByteReader in(payload);
  std::uint8_t header = 0;
  if (!in.Int1(header) || header != kOkHeader) return Parsed<OkPacket>::Error("the packet is not an OK packet");
  OkPacket ok;
  if (!in.LengthEncoded(ok.affectedRows)) return Cut("the affected rows");
  if (!in.LengthEncoded(ok.lastInsertId)) return Cut("the last insert id");
  if (!in.Int2(ok.statusFlags)) return Cut("the status flags");
  if (!in.Int2(ok.warnings)) return Cut("the warning count");
  // Whatever follows the warning count, possibly nothing, becomes the info text.
  auto info = in.Rest();
  ok.info.assign(info.begin(), info.end());
  return ok;
}

}  // namespace velmor::db::protocol
