/*
 * Reads and writes the four-byte packet header, a three-byte little-endian length and a sequence
 * id, followed by the payload.
 */
#include "dbclient/protocol/Frame.h"

namespace velmor::db::protocol {

Frame ReadFrame(std::span<const std::uint8_t> buffer, std::size_t maxPayload) {
  Frame frame;
  if (buffer.size() < kFrameHeaderSize) return frame;
  // Little-endian: header bytes 0x10 0x00 0x01 give 0x010010, a length of 65552.
  const std::size_t length = static_cast<std::size_t>(buffer[0]) | (static_cast<std::size_t>(buffer[1]) << 8) |
                             (static_cast<std::size_t>(buffer[2]) << 16);
  if (length > maxPayload) {
    frame.status = FrameStatus::error;
    frame.error = "the server announced a packet of " + std::to_string(length) + " bytes, over the limit of " +
                  std::to_string(maxPayload) + " bytes for a login packet";
    return frame;
  }
  // The size check above keeps this subtraction from wrapping; a short body returns incomplete
  // with nothing consumed.
  if (buffer.size() - kFrameHeaderSize < length) return frame;
  frame.status = FrameStatus::ok;
  frame.sequenceId = buffer[3];
  frame.payload = buffer.subspan(kFrameHeaderSize, length);
  frame.consumed = kFrameHeaderSize + length;
  return frame;
}

bool AppendFrame(std::vector<std::uint8_t>& out, std::uint8_t sequenceId, std::span<const std::uint8_t> payload) {
  // Payloads up to 0xFFFFFE bytes are accepted; on refusal out is left unchanged.
  if (payload.size() > kMaxFramePayload) return false;
  const auto n = payload.size();
  out.push_back(static_cast<std::uint8_t>(n & 0xFF));
  out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>((n >> 16) & 0xFF));
  out.push_back(sequenceId);
  out.insert(out.end(), payload.begin(), payload.end());
  return true;
}

}  // namespace velmor::db::protocol
