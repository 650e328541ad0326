// OpenSSL side of the fake server's key: a fresh key per test process.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

#include "tests/unit/crypto/TestKeys.h"

namespace velmor::testing {
namespace {

struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

// Copies the BIO's whole contents; the pointer from BIO_get_mem_data belongs to the BIO, so the
// copy must be made before the BIO is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Makes a 2048-bit key and writes the private half in the traditional PKCS#1 PEM form and the
// public half as a PUBKEY PEM; failures throw because no test can proceed without a key.
TestRsaKey Generate() {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_RSA_gen(2048));
  if (!key) throw std::runtime_error("RSA key generation failed");
  std::unique_ptr<BIO, BioFree> priv(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, BioFree> pub(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PrivateKey_traditional(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1) {
    throw std::runtime_error("PEM output failed");
  }
  return {BioText(priv.get()), BioText(pub.get())};
}

}  // namespace

const bool kDecryptsKeysOfOddBitLength = true;

const TestRsaKey& ServerRsaKey() {
  // Generated on the first call only and shared by every later caller in the process.
  static const TestRsaKey key = Generate();
  return key;
}

std::optional<std::vector<std::uint8_t>> DecryptOaep(const TestRsaKey& key, std::span<const std::uint8_t> cipher) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(key.privatePem.data(), static_cast<int>(key.privatePem.size())));
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!pkey) throw std::runtime_error("test private key does not load");
  // The key is read again from PEM on each call; OAEP uses SHA-1 for both the label hash and MGF1,
  // and any setup failure throws.
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1) {
    throw std::runtime_error("OAEP decryption unavailable");
  }
  // The key's size in bytes bounds the plaintext; size comes back holding the real length.
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(EVP_PKEY_get_size(pkey.get())));
  std::size_t size = plain.size();
  if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, cipher.data(), cipher.size()) != 1) {
    // Failing to decrypt is an answer, not an error: the error queue is cleared so this failure
    // does not show up in later OpenSSL calls.
    ERR_clear_error();
    return std::nullopt;
  }
  plain.resize(size);
  return plain;
}

}  // namespace velmor::testing
