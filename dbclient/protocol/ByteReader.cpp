/*
 * Reads MySQL's little-endian integers, length-encoded integers and strings from a payload,
 * advancing a position on success. Every reader checks the length first, so a failed read leaves
 * the position where it was and the caller can report a short packet.
 */
#include "dbclient/protocol/ByteReader.h"

#include <algorithm>

namespace velmor::db::protocol {

bool ByteReader::Int1(std::uint8_t& out) noexcept {
  if (Remaining() < 1) return false;
  out = bytes_[pos_++];
  return true;
}

bool ByteReader::PeekInt1(std::uint8_t& out) const noexcept {
  if (Remaining() < 1) return false;
  out = bytes_[pos_];
  return true;
}

bool ByteReader::Int2(std::uint16_t& out) noexcept {
  if (Remaining() < 2) return false;
  // Bytes are combined low byte first: 0x34 0x12 gives 0x1234.
  out = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
  pos_ += 2;
  return true;
}

bool ByteReader::Int3(std::uint32_t& out) noexcept {
  if (Remaining() < 3) return false;
  out = static_cast<std::uint32_t>(bytes_[pos_]) | (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
        (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16);
  pos_ += 3;
  return true;
}

bool ByteReader::Int4(std::uint32_t& out) noexcept {
  if (Remaining() < 4) return false;
  out = static_cast<std::uint32_t>(bytes_[pos_]) | (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
        (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24);
  pos_ += 4;
  return true;
}

bool ByteReader::LengthEncoded(std::uint64_t& out) noexcept {
  if (Remaining() < 1) return false;
  const std::uint8_t first = bytes_[pos_];
  std::size_t width = 0;
  // Values below 0xFB are their own one-byte encoding.
  if (first < 0xFB) {
    out = first;
    pos_ += 1;
    return true;
  }
  if (first == 0xFC) {
    width = 2;
  } else if (first == 0xFD) {
    width = 3;
  } else if (first == 0xFE) {
    width = 8;
  } else {
    return false;  // 0xFB is NULL in a row, 0xFF an ERR header: neither is a number
  }
  // The prefix byte and all its width bytes must be present. For example, FC 10 27 reads 0x2710,
  // which is 10000, and moves the position by three.
  if (Remaining() < 1 + width) return false;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(bytes_[pos_ + 1 + i]) << (8 * i);
  out = value;
  pos_ += 1 + width;
  return true;
}

bool ByteReader::Fixed(std::size_t n, std::span<const std::uint8_t>& out) noexcept {
  if (Remaining() < n) return false;
  out = bytes_.subspan(pos_, n);
  pos_ += n;
  return true;
}

bool ByteReader::NulTerminated(std::string& out) {
  auto rest = bytes_.subspan(pos_);
  auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (nul == rest.end()) return false;
  out.assign(rest.begin(), nul);
  // The NUL is consumed but not copied into out.
  pos_ += static_cast<std::size_t>(nul - rest.begin()) + 1;
  return true;
}

std::span<const std::uint8_t> ByteReader::Rest() noexcept {
  auto rest = bytes_.subspan(pos_);
  // Rest consumes everything left and returns an empty span when already at the end.
  pos_ = bytes_.size();
  return rest;
}

}  // namespace velmor::db::protocol
