/*
 * Computes the bytes each authentication method sends for a password. The two hash-chain responses
 * XOR the password's first digest with a digest that mixes in the scramble. The RSA path masks the
 * NUL-terminated password with the repeating scramble before encrypting it. Intermediate digests
 * and the masked buffer are wiped before each function returns.
 */
#include "dbclient/protocol/PasswordScramble.h"

#include "common/Secret.h"

namespace velmor::db::protocol {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Wipes the intermediate digests however the function leaves.
template <class Digest>
struct WipeOnExit {
  Digest& d;
  ~WipeOnExit() { WipeMemory(d.data(), d.size()); }
};

}  // namespace

bool NativePasswordResponse(std::string_view password, std::span<const std::uint8_t, kScrambleLength> scramble,
                            std::vector<std::uint8_t>& out) {
  out.clear();
  // An empty password succeeds with an empty response and no hashing.
  if (password.empty()) return true;
  crypto::Sha1Digest stage1{}, stage2{}, mix{};
  // Declared right after the digests so that each one is wiped on every return path, including a
  // hashing failure.
  WipeOnExit<crypto::Sha1Digest> w1{stage1}, w2{stage2}, w3{mix};
  // The mix hashes the scramble before stage2 here, while CachingSha2Response hashes stage2 before
  // the scramble.
  if (!crypto::Sha1({Bytes(password)}, stage1) || !crypto::Sha1({stage1}, stage2) ||
      !crypto::Sha1({scramble, stage2}, mix)) {
    return false;
  }
  out.resize(stage1.size());
  for (std::size_t i = 0; i < stage1.size(); ++i) out[i] = static_cast<std::uint8_t>(stage1[i] ^ mix[i]);
  return true;
}

bool CachingSha2Response(std::string_view password, std::span<const std::uint8_t, kScrambleLength> scramble,
                         std::vector<std::uint8_t>& out) {
  out.clear();
  if (password.empty()) {
    out.push_back(0);
    return true;
  }
  crypto::Sha256Digest stage1{}, stage2{}, mix{};
  WipeOnExit<crypto::Sha256Digest> w1{stage1}, w2{stage2}, w3{mix};
  if (!crypto::Sha256({Bytes(password)}, stage1) || !crypto::Sha256({stage1}, stage2) ||
      !crypto::Sha256({stage2, scramble}, mix)) {
    return false;
  }
  out.resize(stage1.size());
  for (std::size_t i = 0; i < stage1.size(); ++i) out[i] = static_cast<std::uint8_t>(stage1[i] ^ mix[i]);
  return true;
}

crypto::RsaResult RsaEncryptedPassword(std::string_view password,
                                       std::span<const std::uint8_t, kScrambleLength> scramble,
                                       std::string_view publicKeyPem) {
  std::vector<std::uint8_t> masked(password.begin(), password.end());
  masked.push_back(0);
  // Example: a 25-byte password plus its NUL is 26 bytes, so bytes 20 to 25 reuse scramble bytes 0
  // to 5.
  for (std::size_t i = 0; i < masked.size(); ++i) masked[i] ^= scramble[i % kScrambleLength];
  crypto::RsaResult result = crypto::RsaOaepEncrypt(publicKeyPem, masked);
  // The masked copy is wiped whether or not encryption succeeded, and the result is returned as
  // the encryptor produced it.
  WipeMemory(masked.data(), masked.size());
  return result;
}

}  // namespace velmor::db::protocol
