#include "dbclient/proxy/Base64.h"

namespace velmor::db::proxy {

SecretBytes EncodeBase64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Every use carries credentials: the output is a secret, written into
  // memory reserved once so that no copy is left behind.
  SecretBytes out;
  out.Reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                                std::uint32_t{bytes[i + 2]};
    const char quantum[] = {kAlphabet[(group >> 18) & 0x3F], kAlphabet[(group >> 12) & 0x3F],
                            kAlphabet[(group >> 6) & 0x3F], kAlphabet[group & 0x3F]};
    out.Append({quantum, 4});
  }
  // The final quantum (RFC 4648 section 4, cases 2 and 3).
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    const char quantum[] = {kAlphabet[(group >> 18) & 0x3F], kAlphabet[(group >> 12) & 0x3F], '=', '='};
    out.Append({quantum, 4});
  } else if (rest == 2) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    const char quantum[] = {kAlphabet[(group >> 18) & 0x3F], kAlphabet[(group >> 12) & 0x3F],
                            kAlphabet[(group >> 6) & 0x3F], '='};
    out.Append({quantum, 4});
  }
  return out;
}

}  // namespace velmor::db::proxy
