// A plain login hashes and wipes only; OpenSSL's libcrypto is for the RSA of
// the full authentication. This executable links no OpenSSL of its own, so
// whether the library is in the process shows whether the crypto layer
// opened it (or has been linked against it again).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/opensslv.h>

#include <string>

#include "common/Secret.h"
#include "dbclient/crypto/Crypto.h"
#include "tests/unit/crypto/TestKeys.h"

namespace velmor::crypto {
namespace {

#define VELMOR_STRINGIFY2(x) #x
#define VELMOR_STRINGIFY(x) VELMOR_STRINGIFY2(x)

bool LibCryptoInProcess() {
  void* handle = dlopen("libcrypto.so." VELMOR_STRINGIFY(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(LibCrypto, OpenedByTheFirstRsaEncryptionOnly) {
  ASSERT_FALSE(LibCryptoInProcess()) << "libcrypto is linked into the process";

  const std::string password = "not-a-real-password";
  const Bytes bytes(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
  Sha1Digest sha1{};
  Sha256Digest sha256{};
  ASSERT_TRUE(Sha1({bytes}, sha1));
  ASSERT_TRUE(Sha256({bytes, bytes}, sha256));
  std::string copy = password;
  WipeMemory(copy.data(), copy.size());
  // A key refused for its framing is refused before the library is needed.
  EXPECT_FALSE(RsaOaepEncrypt("not a key", bytes).Ok());
  EXPECT_FALSE(LibCryptoInProcess()) << "a plain login's work opened libcrypto";

  RsaResult r = RsaOaepEncrypt(testing::kFixtureRsaPublicPem, bytes);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(r.cipher.size(), 256u);
  EXPECT_TRUE(LibCryptoInProcess());
}

}  // namespace
}  // namespace velmor::crypto
