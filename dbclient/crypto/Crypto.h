#pragma once
// Hashing and RSA encryption for the MySQL login, from kept libraries. On
// POSIX the digests come from libmd (posix/Digest.cpp) and RSA from OpenSSL's
// libcrypto (posix/Rsa.cpp), opened only when the full authentication needs
// it; on Windows both from CNG (win32/Crypto.cpp). CMake picks one; nothing
// here is hand-written crypto.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::crypto {

using Bytes = std::span<const std::uint8_t>;
using Sha1Digest = std::array<std::uint8_t, 20>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of the concatenation of parts (so a secret never has to be
// copied into a joined buffer). False only when the platform library fails.
bool Sha1(std::initializer_list<Bytes> parts, Sha1Digest& out);
bool Sha256(std::initializer_list<Bytes> parts, Sha256Digest& out);

// Keys outside this range are refused: smaller ones are no protection and
// cannot carry a password under OAEP, larger ones are beyond what either
// platform library encrypts with.
inline constexpr unsigned kMinRsaBits = 1024;
inline constexpr unsigned kMaxRsaBits = 16384;
// Longest PEM text accepted; a 16384-bit key's PEM is about 2.8 KiB.
inline constexpr std::size_t kMaxPemSize = 16 * 1024;

struct RsaResult {
  std::vector<std::uint8_t> cipher;  // the key's size in bytes; empty on failure
  std::string error;                 // why the key or the message was refused; never the message
  bool Ok() const noexcept { return error.empty(); }
};

// RSAES-OAEP (RFC 8017, 7.1) with SHA-1 and MGF1-SHA-1, the padding MySQL's
// caching_sha2_password and sha256_password expect (OpenSSL's
// RSA_PKCS1_OAEP_PADDING defaults). The key is PEM text: "BEGIN PUBLIC KEY"
// (SubjectPublicKeyInfo, RFC 5280 4.1) or "BEGIN RSA PUBLIC KEY" (PKCS#1
// RSAPublicKey, RFC 8017 A.1.1). Junk, oversized and non-RSA keys, and
// messages longer than the key can carry, are errors, never crashes.
RsaResult RsaOaepEncrypt(std::string_view publicKeyPem, Bytes message);

}  // namespace velmor::crypto
