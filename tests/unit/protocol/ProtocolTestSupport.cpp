/*
 * Builds protocol test inputs: it turns hex text into bytes, frames payloads with a 4-byte packet
 * header, and assembles greeting, ERR, OK and auth-switch payloads field by field, next to hex
 * text of whole captured server packets. HeapBytes copies input into a heap block of exactly its
 * length, so any read past the end leaves the allocation. The builders return plain byte vectors
 * that are joined with Concat and framed with Packet.
 */
#include "tests/unit/protocol/ProtocolTestSupport.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::db::protocol::testing {

// Allocates exactly bytes.size() bytes, even zero, and copies them in; data_ owns the block and
// frees it with the object.
HeapBytes::HeapBytes(std::span<const std::uint8_t> bytes)
    : size_(bytes.size()), data_(new std::uint8_t[bytes.size()]) {
  std::copy(bytes.begin(), bytes.end(), data_.get());
}

Bytes FromHex(std::string_view hex) {
  Bytes out;
  int high = -1;
  for (char c : hex) {
    // Maps a hex digit of either case to 0..15 and any other character to -1.
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // Non-hex characters such as spaces are skipped, so "0c 2d00" and "0c2d00" give the same
    // bytes.
    if (v < 0) continue;
    // Digits pair up across skipped characters, so "f e" reads as the one byte 0xFE.
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A high digit left over means the text held an odd number of digits.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Packet(std::uint8_t sequenceId, std::span<const std::uint8_t> payload) {
  // The payload length goes little-endian into three bytes and the sequence id into the fourth: a
  // 300-byte payload gets 2c 01 00 and then the id. Only the low 24 bits of the size are written.
  Bytes out{static_cast<std::uint8_t>(payload.size() & 0xFF), static_cast<std::uint8_t>((payload.size() >> 8) & 0xFF),
            static_cast<std::uint8_t>((payload.size() >> 16) & 0xFF), sequenceId};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes GreetingPayload(const GreetingFields& f) {
  Bytes p{f.protocolVersion};
  p.insert(p.end(), f.serverVersion.begin(), f.serverVersion.end());
  p.push_back(0);
  // The connection id is written little-endian in four bytes.
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(f.connectionId >> (8 * i)));
  // Only the first 8 scramble bytes go here, so scramble must hold at least 8.
  p.insert(p.end(), f.scramble.begin(), f.scramble.begin() + 8);
  p.push_back(0);
  // capabilities is split: its low two bytes go here, and its high two go after the status flags.
  p.push_back(static_cast<std::uint8_t>(f.capabilities));
  p.push_back(static_cast<std::uint8_t>(f.capabilities >> 8));
  p.push_back(f.characterSet);
  p.push_back(static_cast<std::uint8_t>(f.statusFlags));
  p.push_back(static_cast<std::uint8_t>(f.statusFlags >> 8));
  p.push_back(static_cast<std::uint8_t>(f.capabilities >> 16));
  p.push_back(static_cast<std::uint8_t>(f.capabilities >> 24));
  // Written as given, not derived from scramble's size, so a test can send a length that disagrees
  // with the scramble.
  p.push_back(f.scrambleLengthField);
  p.insert(p.end(), 10, 0);
  if (f.capabilities & 0x8000) {  // CLIENT_SECURE_CONNECTION: the second scramble part
    p.insert(p.end(), f.scramble.begin() + 8, f.scramble.end());
    p.push_back(0);
  }
  if (f.capabilities & 0x80000) {  // CLIENT_PLUGIN_AUTH: the default method's name
    p.insert(p.end(), f.pluginName.begin(), f.pluginName.end());
    p.push_back(0);
  }
  return p;
}

Bytes ErrPayload(std::uint16_t code, std::string_view sqlState, std::string_view message) {
  // The 0xFF marker, then the code little-endian: 1146 gives ff 7a 04.
  Bytes p{0xFF, static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8)};
  // An empty sqlState leaves out the '#' marker as well as the state.
  if (!sqlState.empty()) {
    p.push_back('#');
    p.insert(p.end(), sqlState.begin(), sqlState.end());
  }
  // The message has no NUL and runs to the end of the payload.
  p.insert(p.end(), message.begin(), message.end());
  return p;
}

Bytes OkPayload() { return {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}; }

Bytes SwitchPayload(std::string_view plugin, std::span<const std::uint8_t> scramble) {
  // The 0xFE marker, then the plugin name with a NUL, then the scramble with a trailing NUL.
  Bytes p{0xFE};
  p.insert(p.end(), plugin.begin(), plugin.end());
  p.push_back(0);
  p.insert(p.end(), scramble.begin(), scramble.end());
  p.push_back(0);
  return p;
}

namespace mariadb {
// Each constant is hex text of whole packets, headers included, to be read with FromHex.
const char* const kGreeting =
    "640000000a352e352e352d31302e31312e31392d4d6172696144422d302b6465623132753100080000005c572346764225"
    "3000fef7080200ff81150000000000001d00000061795e4830563f76562b7326006d7973716c5f6e61746976655f706173"
    "73776f726400";
const char* const kScramble = "5c5723467642253061795e4830563f76562b7326";
const char* const kPassword = "VelmorFixturePw1";
const char* const kNativeResponse = "b7e8fa0b37355f9b2ee8c9c80b5e1948af469af8";
const char* const kLoginOk = "1500000200000002400000000c010a0976656c6d6f725f6462";
const char* const kErr1045 =
    "4a000002ff15042332383030304163636573732064656e69656420666f722075736572202776656c6d6f722740276c6f63"
    "616c686f73742720287573696e672070617373776f72643a2059455329";
const char* const kErr1044 =
    "45000002ff14042334323030304163636573732064656e69656420666f722075736572202776656c6d6f72274027252720"
    "746f20646174616261736520276e6f5f737563685f646227";
const char* const kErr1040 = "1d000002ff1004233038303034546f6f206d616e7920636f6e6e656374696f6e73";
const char* const kSwitchEd25519 =
    "30000002fe636c69656e745f65643235353139005816be59f96ffdd2df76d2921b7683d4611e9d87bf279d68ba120ce13d"
    "53f2c2";
const char* const kSwitchDialog = "08000002fe6469616c6f6700";
}  // namespace mariadb

}  // namespace velmor::db::protocol::testing
