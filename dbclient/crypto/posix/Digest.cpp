// Digests and wiping on POSIX: libmd (the BSD <sha1.h>/<sha2.h> functions),
// which has no start-up of its own. OpenSSL 3 would load its providers,
// read its configuration and fill its name tables before the first SHA-1:
// more instructions than the rest of a whole console check. A plain login
// needs only the digests, so it never loads OpenSSL's machinery; RSA
// (posix/Rsa.cpp) is the only caller left for that.
#include <sha1.h>
#include <sha2.h>
#include <string.h>

#include "dbclient/crypto/Crypto.h"

namespace velmor::crypto {
namespace {

static_assert(SHA1_DIGEST_LENGTH == std::tuple_size_v<Sha1Digest>);
static_assert(SHA256_DIGEST_LENGTH == std::tuple_size_v<Sha256Digest>);

// The contexts hold the last partial block of the input, which may be part of
// a password: wiped before they go.
template <typename Context, typename Digest>
bool Hash(void (*init)(Context*), void (*update)(Context*, const std::uint8_t*, std::size_t),
          void (*finish)(std::uint8_t*, Context*), std::initializer_list<Bytes> parts, Digest& out) {
  Context ctx;
  init(&ctx);
  for (Bytes part : parts) {
    if (!part.empty()) update(&ctx, part.data(), part.size());
  }
  finish(out.data(), &ctx);
  explicit_bzero(&ctx, sizeof ctx);
  return true;
}

}  // namespace

bool Sha1(std::initializer_list<Bytes> parts, Sha1Digest& out) {
  return Hash<SHA1_CTX>(SHA1Init, SHA1Update, SHA1Final, parts, out);
}

bool Sha256(std::initializer_list<Bytes> parts, Sha256Digest& out) {
  return Hash<SHA2_CTX>(SHA256Init, SHA256Update, SHA256Final, parts, out);
}

}  // namespace velmor::crypto
