#pragma once
// What each supported authentication method sends in place of the password.
// Nothing here ever returns or logs the password itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dbclient/crypto/Crypto.h"

namespace velmor::db::protocol {

// The part of the server's nonce both methods use.
inline constexpr std::size_t kScrambleLength = 20;

// mysql_native_password ("Authentication Methods > Native Authentication"):
//   SHA1(password) XOR SHA1(scramble <concat> SHA1(SHA1(password))).
// An empty password sends nothing. False only when hashing fails.
bool NativePasswordResponse(std::string_view password, std::span<const std::uint8_t, kScrambleLength> scramble,
                            std::vector<std::uint8_t>& out);

// caching_sha2_password fast authentication ("Caching_sha2_password
// information"):
//   SHA256(password) XOR SHA256(SHA256(SHA256(password)) <concat> scramble).
// An empty password sends a single NUL, as the reference client does.
bool CachingSha2Response(std::string_view password, std::span<const std::uint8_t, kScrambleLength> scramble,
                         std::vector<std::uint8_t>& out);

// caching_sha2_password full authentication over a connection without TLS:
// (password <concat> NUL) XOR scramble (repeated), then RSA-OAEP with the
// server's public key. The clear text never leaves this function.
crypto::RsaResult RsaEncryptedPassword(std::string_view password,
                                       std::span<const std::uint8_t, kScrambleLength> scramble,
                                       std::string_view publicKeyPem);

}  // namespace velmor::db::protocol
