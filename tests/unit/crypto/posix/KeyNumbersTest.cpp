// The key numbers checked in beside the test keys are the ones OpenSSL reads
// from their PEM text: the Windows key blob test compares CNG's blob with
// these numbers, so together they show that the blob holds what OpenSSL sees.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "tests/unit/crypto/TestKeys.h"

namespace velmor::testing {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct DecoderFree {
  void operator()(OSSL_DECODER_CTX* p) const { OSSL_DECODER_CTX_free(p); }
};

std::vector<std::uint8_t> WithoutLeadingZeros(std::vector<std::uint8_t> bytes) {
  bytes.erase(bytes.begin(), std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }));
  return bytes;
}

std::vector<std::uint8_t> Number(const EVP_PKEY* key, const char* param) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, param, &raw) != 1) return {};
  std::unique_ptr<BIGNUM, BnFree> bn(raw);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

TEST(KeyNumbers, CheckedInNumbersAreWhatOpenSslReads) {
  for (const PublicKeyNumbers& k : PublicKeyNumberFixtures()) {
    SCOPED_TRACE(k.name);
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    ASSERT_TRUE(decoder);
    const std::string pem = k.pem;
    const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
    std::size_t size = pem.size();
    ASSERT_EQ(OSSL_DECODER_from_data(decoder.get(), &data, &size), 1);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), static_cast<int>(k.bits));
    EXPECT_EQ(Number(key.get(), OSSL_PKEY_PARAM_RSA_N), WithoutLeadingZeros(FromHex(k.modulusHex)));
    EXPECT_EQ(Number(key.get(), OSSL_PKEY_PARAM_RSA_E), WithoutLeadingZeros(FromHex(k.exponentHex)));
  }
}

}  // namespace
}  // namespace velmor::testing
