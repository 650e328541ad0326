#pragma once
// Shared by the protocol tests: exact-size input buffers, packet builders and
// the bytes captured from a real MariaDB 10.11.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::db::protocol::testing {

using Bytes = std::vector<std::uint8_t>;

// Input in a heap block of exactly its size, so AddressSanitizer reports any
// read past the end (a std::vector may have spare capacity behind it).
class HeapBytes {
 public:
  explicit HeapBytes(std::span<const std::uint8_t> bytes);
  std::span<const std::uint8_t> Span() const { return {data_.get(), size_}; }
  std::span<const std::uint8_t> Prefix(std::size_t n) const { return Span().first(n); }
  std::size_t Size() const { return size_; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

Bytes FromHex(std::string_view hex);
Bytes Ascii(std::string_view text);
Bytes Concat(std::initializer_list<std::span<const std::uint8_t>> parts);
// One framed packet.
Bytes Packet(std::uint8_t sequenceId, std::span<const std::uint8_t> payload);

// A HandshakeV10 payload, field by field (defaults: a MySQL 8 greeting);
// the second scramble part and the plugin name follow the capability flags.
struct GreetingFields {
  std::uint8_t protocolVersion = 10;
  std::string serverVersion = "8.0.36";
  std::uint32_t connectionId = 7;
  Bytes scramble = FromHex("0102030405060708090a0b0c0d0e0f1011121314");
  std::uint32_t capabilities = 0xDFFFF7FF;  // all but CLIENT_SSL and bit 29
  std::uint8_t characterSet = 255;
  std::uint16_t statusFlags = 2;
  std::uint8_t scrambleLengthField = 21;
  std::string pluginName = "caching_sha2_password";
};
Bytes GreetingPayload(const GreetingFields& f);

Bytes ErrPayload(std::uint16_t code, std::string_view sqlState, std::string_view message);
Bytes OkPayload();
Bytes SwitchPayload(std::string_view plugin, std::span<const std::uint8_t> scramble);

// Captured on loopback from MariaDB 10.11.19-MariaDB-0+deb12u1 (Debian 12's
// mariadb-server, a private instance with default settings), through a
// logging TCP relay, while Debian's `mariadb` client (libmariadb 3.3) logged
// in as velmor / VelmorFixturePw1 to velmor_db. Each is one whole packet.
namespace mariadb {
extern const char* const kGreeting;          // seq 0, scramble below, mysql_native_password
extern const char* const kScramble;          // the 20 bytes of that greeting's scramble
extern const char* const kPassword;          // the account's password in that exchange
extern const char* const kNativeResponse;    // libmariadb's auth response to kGreeting with kPassword
extern const char* const kLoginOk;           // seq 2, with session-state info in its string<EOF>
extern const char* const kErr1045;           // seq 2, wrong password
extern const char* const kErr1044;           // seq 2, database the account may not open
extern const char* const kErr1040;           // seq 2, too many connections (MariaDB sends it after the login)
extern const char* const kSwitchEd25519;     // seq 2, switch to client_ed25519 (32-byte nonce, no NUL)
extern const char* const kSwitchDialog;      // seq 2, switch to PAM's dialog
}  // namespace mariadb

}  // namespace velmor::db::protocol::testing
