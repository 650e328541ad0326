/*
 * Builds one framed COM_QUERY packet: the command byte, then the query text, always with sequence
 * id 0.
 */
#include "dbclient/protocol/ComQuery.h"

#include "dbclient/protocol/Frame.h"

namespace velmor::db::protocol {

bool BuildComQuery(std::string_view query, std::vector<std::uint8_t>& out) {
  // A 0xFFFFFD-byte query plus the command byte fills the cap exactly; one byte more is refused.
  if (query.size() >= kMaxFramePayload) return false;  // the command byte takes one more
  std::vector<std::uint8_t> payload;
  payload.reserve(1 + query.size());
  payload.push_back(kComQuery);
  payload.insert(payload.end(), query.begin(), query.end());
  return AppendFrame(out, 0, payload);
}

}  // namespace velmor::db::protocol
