#include "dbclient/protocol/Greeting.h"

#include <algorithm>

#include "dbclient/protocol/ByteReader.h"
#include "dbclient/protocol/Capabilities.h"

namespace velmor::db::protocol {
namespace {

Parsed<Greeting> Cut(const char* where) {
  return Parsed<Greeting>::Error(std::string("the greeting ends inside ") + where);
}

}  // namespace

// Protocol::HandshakeV10, field by field.
Parsed<Greeting> ParseGreeting(std::span<const std::uint8_t> payload) {
  ByteReader in(payload);
  Greeting g;
  if (!in.Int1(g.protocolVersion)) return Cut("the protocol version");  // int<1> protocol version
  if (g.protocolVersion != 10) {
    return Parsed<Greeting>::Error("the greeting states protocol version " + std::to_string(g.protocolVersion) +
                                   "; this client speaks version 10");
  }
  if (!in.NulTerminated(g.serverVersion)) return Cut("the server version (no NUL)");  // string<NUL>
  if (!in.Int4(g.connectionId)) return Cut("the connection id");                     // int<4> thread id
  std::span<const std::uint8_t> part1;
  if (!in.Fixed(8, part1)) return Cut("the first part of the scramble");  // string[8] auth-plugin-data-part-1
  std::uint8_t filler = 0;
  if (!in.Int1(filler)) return Cut("the filler after the scramble");  // int<1> filler
  std::uint16_t capsLow = 0;
  if (!in.Int2(capsLow)) return Cut("the capability flags");  // int<2> capability_flags_1
  g.capabilities = capsLow;
  g.scramble.assign(part1.begin(), part1.end());

  // A pre-4.1 server may stop here; the login refuses it by its flags.
  if (in.AtEnd() && (capsLow & kClientProtocol41) == 0) return g;

  if (!in.Int1(g.characterSet)) return Cut("the character set");  // int<1> character_set
  if (!in.Int2(g.statusFlags)) return Cut("the status flags");    // int<2> status_flags
  std::uint16_t capsHigh = 0;
  if (!in.Int2(capsHigh)) return Cut("the upper capability flags");  // int<2> capability_flags_2
  g.capabilities |= static_cast<std::uint32_t>(capsHigh) << 16;
  std::uint8_t dataLength = 0;
  if (!in.Int1(dataLength)) return Cut("the scramble length");  // int<1> auth_plugin_data_len
  std::span<const std::uint8_t> reserved;
  if (!in.Fixed(10, reserved)) return Cut("the reserved bytes");  // string[10] reserved (MariaDB: extended caps)

  if ((g.capabilities & kClientSecureConnection) != 0) {
    // string[$len] auth-plugin-data-part-2, $len = MAX(13, auth_plugin_data_len - 8)
    const std::size_t part2Length = std::max<std::size_t>(13, dataLength > 8 ? dataLength - 8u : 0u);
    std::span<const std::uint8_t> part2;
    if (!in.Fixed(part2Length, part2)) {
      return Parsed<Greeting>::Error("the greeting's scramble runs past the end of the packet (" +
                                     std::to_string(part2Length) + " bytes stated, " +
                                     std::to_string(in.Remaining()) + " left)");
    }
    g.scramble.insert(g.scramble.end(), part2.begin(), part2.end());
    // The scramble is sent NUL-terminated; the NUL is not part of it.
    if (!g.scramble.empty() && g.scramble.back() == 0) g.scramble.pop_back();
  }
  if ((g.capabilities & kClientPluginAuth) != 0) {
    // string<NUL> auth_plugin_name. Servers before 5.5.10 omitted the NUL
    // (MySQL bug #59453); they are long gone, and a missing NUL is refused
    // like any other malformed field.
    if (!in.NulTerminated(g.authPluginName)) {
      return Parsed<Greeting>::Error("the greeting's auth plugin name is not NUL-terminated");
    }
  }
  if (!in.AtEnd()) {
    return Parsed<Greeting>::Error("the greeting has " + std::to_string(in.Remaining()) +
                                   " unexpected bytes after its last field");
  }
  return g;
}

}  // namespace velmor::db::protocol
