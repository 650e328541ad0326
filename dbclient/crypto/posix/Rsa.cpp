// RSA-OAEP on POSIX from OpenSSL 3's libcrypto. Only the full authentication
// of caching_sha2_password and sha256_password comes here, so only that path
// pays OpenSSL's start-up; the digests come from libmd (posix/Digest.cpp).
#include "dbclient/crypto/Crypto.h"

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "dbclient/crypto/Pem.h"

namespace velmor::crypto {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct DecoderCtxFree {
  void operator()(OSSL_DECODER_CTX* p) const { OSSL_DECODER_CTX_free(p); }
};

RsaResult Failure(std::string why) {
  // Leave nothing in OpenSSL's per-thread error queue for an unrelated caller.
  ERR_clear_error();
  RsaResult r;
  r.error = std::move(why);
  return r;
}

}  // namespace

RsaResult RsaOaepEncrypt(std::string_view publicKeyPem, Bytes message) {
  if (publicKeyPem.size() > kMaxPemSize) return Failure("the PEM public key is too long");
  PemBlock block;
  if (std::string_view why = FindPublicKeyPem(publicKeyPem, block); !why.empty()) {
    return Failure(std::string(why));
  }

  // SubjectPublicKeyInfo names its algorithm, so any key type decodes and a
  // non-RSA one is told apart below; PKCS#1 is RSA by definition.
  EVP_PKEY* raw = nullptr;
  const bool spki = block.kind == PemKind::spki;
  std::unique_ptr<OSSL_DECODER_CTX, DecoderCtxFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
      &raw, "PEM", spki ? "SubjectPublicKeyInfo" : "type-specific", spki ? nullptr : "RSA",
      EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
  if (!decoder) return Failure("the public key decoder is unavailable");
  const auto* data = reinterpret_cast<const unsigned char*>(block.whole.data());
  std::size_t size = block.whole.size();
  if (OSSL_DECODER_from_data(decoder.get(), &data, &size) != 1 || raw == nullptr) {
    EVP_PKEY_free(raw);
    return Failure("the public key could not be decoded");
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
  if (EVP_PKEY_is_a(key.get(), "RSA") != 1) return Failure("the public key is not an RSA key");
  const int bits = EVP_PKEY_get_bits(key.get());
  if (bits < static_cast<int>(kMinRsaBits) || bits > static_cast<int>(kMaxRsaBits)) {
    return Failure("the RSA key has " + std::to_string(bits) + " bits, outside " +
                   std::to_string(kMinRsaBits) + ".." + std::to_string(kMaxRsaBits));
  }
  const auto keyBytes = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
  // RFC 8017 7.1.1: mLen <= k - 2hLen - 2, with hLen = 20 for SHA-1.
  if (message.size() + 2 * 20 + 2 > keyBytes) return Failure("the password is too long for the server's RSA key");

  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1) {
    return Failure("RSA-OAEP is unavailable");
  }
  RsaResult result;
  std::size_t outSize = keyBytes;
  result.cipher.resize(outSize);
  if (EVP_PKEY_encrypt(ctx.get(), result.cipher.data(), &outSize, message.data(), message.size()) != 1) {
    return Failure("RSA encryption with the public key failed");
  }
  result.cipher.resize(outSize);
  return result;
}

}  // namespace velmor::crypto
