// RSA-OAEP on POSIX from OpenSSL 3's libcrypto, opened on the first
// encryption rather than linked: only the full authentication of
// caching_sha2_password and sha256_password comes here. Linked, the dynamic
// loader would map libcrypto, bind its thousands of symbols and run its
// start-up for every check, most of a plain login's instructions; the
// digests come from libmd (posix/Digest.cpp).
#include "dbclient/crypto/Crypto.h"

#include <dlfcn.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <string>

#include "dbclient/crypto/Pem.h"

namespace velmor::crypto {
namespace {

#define VELMOR_STRINGIFY2(x) #x
#define VELMOR_STRINGIFY(x) VELMOR_STRINGIFY2(x)
// The soname of the OpenSSL these headers belong to: libcrypto.so.3.
constexpr const char* kLibCrypto = "libcrypto.so." VELMOR_STRINGIFY(OPENSSL_SHLIB_VERSION);

// Every libcrypto function used here, typed by its own declaration.
#define VELMOR_LIBCRYPTO_FUNCTIONS(X) \
  X(ERR_clear_error) \
  X(EVP_sha1) \
  X(OSSL_DECODER_CTX_new_for_pkey) \
  X(OSSL_DECODER_from_data) \
  X(OSSL_DECODER_CTX_free) \
  X(EVP_PKEY_free) \
  X(EVP_PKEY_is_a) \
  X(EVP_PKEY_get_bits) \
  X(EVP_PKEY_get_size) \
  X(EVP_PKEY_CTX_new_from_pkey) \
  X(EVP_PKEY_CTX_free) \
  X(EVP_PKEY_encrypt_init) \
  X(EVP_PKEY_CTX_set_rsa_padding) \
  X(EVP_PKEY_CTX_set_rsa_oaep_md) \
  X(EVP_PKEY_CTX_set_rsa_mgf1_md) \
  X(EVP_PKEY_encrypt)

struct LibCrypto {
#define VELMOR_MEMBER(name) decltype(&::name) name = nullptr;
  VELMOR_LIBCRYPTO_FUNCTIONS(VELMOR_MEMBER)
#undef VELMOR_MEMBER
};

// Opened once a process and never closed; nullptr when the library or one of
// its functions is missing, which fails the encryption, not the program.
const LibCrypto* OpenLibCrypto() {
  static const LibCrypto* const lib = []() -> const LibCrypto* {
    void* handle = dlopen(kLibCrypto, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static LibCrypto functions;
    bool complete = true;
#define VELMOR_BIND(name)                                                     \
  functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && functions.name != nullptr;
    VELMOR_LIBCRYPTO_FUNCTIONS(VELMOR_BIND)
#undef VELMOR_BIND
    return complete ? &functions : nullptr;
  }();
  return lib;
}

RsaResult Failure(std::string why) {
  RsaResult r;
  r.error = std::move(why);
  return r;
}

// With the library open: decodes the key, checks it and encrypts.
class Encryption {
 public:
  explicit Encryption(const LibCrypto& ssl) : ssl_(ssl) {}
  Encryption(const Encryption&) = delete;
  Encryption& operator=(const Encryption&) = delete;
  ~Encryption() {
    if (ctx_ != nullptr) ssl_.EVP_PKEY_CTX_free(ctx_);
    if (key_ != nullptr) ssl_.EVP_PKEY_free(key_);
    // Leave nothing in OpenSSL's per-thread error queue for an unrelated caller.
    ssl_.ERR_clear_error();
  }

  RsaResult Run(const PemBlock& block, Bytes message) {
    if (std::string why = Decode(block); !why.empty()) return Failure(std::move(why));
    if (ssl_.EVP_PKEY_is_a(key_, "RSA") != 1) return Failure("the public key is not an RSA key");
    const int bits = ssl_.EVP_PKEY_get_bits(key_);
    if (std::string why = KeySizeProblem(static_cast<unsigned>(std::max(bits, 0))); !why.empty()) {
      return Failure(std::move(why));
    }
    const auto keyBytes = static_cast<std::size_t>(ssl_.EVP_PKEY_get_size(key_));
    if (std::string_view why = OaepFitProblem(message.size(), keyBytes); !why.empty()) {
      return Failure(std::string(why));
    }

    ctx_ = ssl_.EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr);
    if (ctx_ == nullptr || ssl_.EVP_PKEY_encrypt_init(ctx_) != 1 ||
        ssl_.EVP_PKEY_CTX_set_rsa_padding(ctx_, RSA_PKCS1_OAEP_PADDING) != 1 ||
        ssl_.EVP_PKEY_CTX_set_rsa_oaep_md(ctx_, ssl_.EVP_sha1()) != 1 ||
        ssl_.EVP_PKEY_CTX_set_rsa_mgf1_md(ctx_, ssl_.EVP_sha1()) != 1) {
      return Failure("RSA-OAEP is unavailable");
    }
    RsaResult result;
    std::size_t outSize = keyBytes;
    result.cipher.resize(outSize);
    if (ssl_.EVP_PKEY_encrypt(ctx_, result.cipher.data(), &outSize, message.data(), message.size()) != 1) {
      return Failure("RSA encryption with the public key failed");
    }
    result.cipher.resize(outSize);
    return result;
  }

 private:
  // SubjectPublicKeyInfo names its algorithm, so any key type decodes and a
  // non-RSA one is told apart afterwards; PKCS#1 is RSA by definition.
  std::string Decode(const PemBlock& block) {
    const bool spki = block.kind == PemKind::spki;
    OSSL_DECODER_CTX* decoder = ssl_.OSSL_DECODER_CTX_new_for_pkey(
        &key_, "PEM", spki ? "SubjectPublicKeyInfo" : "type-specific", spki ? nullptr : "RSA", EVP_PKEY_PUBLIC_KEY,
        nullptr, nullptr);
    if (decoder == nullptr) return "the public key decoder is unavailable";
    const auto* data = reinterpret_cast<const unsigned char*>(block.whole.data());
    std::size_t size = block.whole.size();
    const bool decoded = ssl_.OSSL_DECODER_from_data(decoder, &data, &size) == 1 && key_ != nullptr;
    ssl_.OSSL_DECODER_CTX_free(decoder);
    return decoded ? std::string() : "the public key could not be decoded";
  }

  const LibCrypto& ssl_;
  EVP_PKEY* key_ = nullptr;
  EVP_PKEY_CTX* ctx_ = nullptr;
};

}  // namespace

RsaResult RsaOaepEncrypt(std::string_view publicKeyPem, Bytes message) {
  PemBlock block;
  if (std::string_view why = FindPublicKeyPem(publicKeyPem, block); !why.empty()) {
    return Failure(std::string(why));
  }
  const LibCrypto* ssl = OpenLibCrypto();
  if (ssl == nullptr) return Failure(std::string("RSA encryption is unavailable: ") + kLibCrypto + " did not load");
  return Encryption(*ssl).Run(block, message);
}

}  // namespace velmor::crypto
