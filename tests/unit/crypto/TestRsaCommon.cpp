/*
 * Converts hex fixture text to bytes and returns the two checked-in RSA key pairs as private and
 * public PEM text.
 */
#include <stdexcept>

#include "tests/unit/crypto/TestKeys.h"

namespace velmor::testing {

// Non-hex characters are skipped and the remaining digits pair up high nibble first, even across
// those gaps, so "0a 1B" gives 0x0A, 0x1B.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : hex) {
    int v = nibble(c);
    if (v < 0) continue;  // spaces and line breaks in fixtures
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A digit left without a partner, as in "abc", is refused rather than padded.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

TestRsaKey FixtureRsaKey() { return {kFixtureRsaPrivatePem, kFixtureRsaPublicPem}; }

TestRsaKey Rsa1031Exponent3Key() { return {kRsa1031Exponent3PrivatePem, kRsa1031Exponent3PublicPem}; }

}  // namespace velmor::testing
