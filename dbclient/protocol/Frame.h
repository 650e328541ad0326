#pragma once
// Packet framing (MySQL client/server protocol, "MySQL Packets"):
//   int<3> payload_length, int<1> sequence_id, string<var> payload.
// A payload of 0xFFFFFF bytes would continue in the next packet; no login
// packet is that large, so the size cap refuses it with the rest.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::db::protocol {

inline constexpr std::size_t kFrameHeaderSize = 4;
inline constexpr std::size_t kMaxFramePayload = 0xFFFFFE;  // 0xFFFFFF means "continued"

enum class FrameStatus {
  ok,          // payload and sequenceId are set; consumed bytes make up the packet
  incomplete,  // not a whole packet yet: read more (nothing consumed)
  error,       // the stated length is over the cap (error says so)
};

struct Frame {
  FrameStatus status = FrameStatus::incomplete;
  std::uint8_t sequenceId = 0;
  std::span<const std::uint8_t> payload;  // points into the buffer given to ReadFrame
  std::size_t consumed = 0;
  std::string error;
};

// Looks for one packet at the start of buffer. The stated length is judged
// as soon as the header is there, so an oversized packet fails at once
// instead of waiting for bytes that would never be accepted.
Frame ReadFrame(std::span<const std::uint8_t> buffer, std::size_t maxPayload);

// Appends one packet; false (nothing appended) when payload is too large to
// go in a single packet.
bool AppendFrame(std::vector<std::uint8_t>& out, std::uint8_t sequenceId, std::span<const std::uint8_t> payload);

}  // namespace velmor::db::protocol
