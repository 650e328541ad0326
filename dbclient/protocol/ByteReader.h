#pragma once
// Bounds-checked reading of the protocol's basic data types (MySQL
// client/server protocol, "Basic Data Types": fixed-length and length-encoded
// integers; fixed, NUL-terminated and rest-of-packet strings). Every read
// either succeeds wholly or consumes nothing and returns false.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmor::db::protocol {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  std::size_t Remaining() const noexcept { return bytes_.size() - pos_; }
  bool AtEnd() const noexcept { return pos_ == bytes_.size(); }

  bool Int1(std::uint8_t& out) noexcept;                // int<1>
  bool Int2(std::uint16_t& out) noexcept;               // int<2>, little-endian
  bool Int3(std::uint32_t& out) noexcept;               // int<3>
  bool Int4(std::uint32_t& out) noexcept;               // int<4>
  bool LengthEncoded(std::uint64_t& out) noexcept;      // int<lenenc>; 0xFB (NULL) and 0xFF are not integers
  bool Fixed(std::size_t n, std::span<const std::uint8_t>& out) noexcept;  // string<fix>
  bool NulTerminated(std::string& out);                 // string<NUL>; false when no NUL follows
  std::span<const std::uint8_t> Rest() noexcept;        // string<EOF>
  bool PeekInt1(std::uint8_t& out) const noexcept;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace velmor::db::protocol
