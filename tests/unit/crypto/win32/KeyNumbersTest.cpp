// CNG's key blob, built from the PEM text, holds the exponent and modulus
// OpenSSL reads from the same PEM (checked in beside the test keys and
// compared with OpenSSL itself by the Linux side of this test), and the
// CryptoAPI blob of the fallback holds the same key.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "dbclient/crypto/win32/RsaKeyBlob.h"
#include "tests/unit/crypto/TestKeys.h"

namespace velmor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WithoutLeadingZeros(Bytes bytes) {
  bytes.erase(bytes.begin(), std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }));
  return bytes;
}

TEST(KeyNumbers, CngBlobHoldsWhatOpenSslReads) {
  for (const PublicKeyNumbers& k : PublicKeyNumberFixtures()) {
    SCOPED_TRACE(k.name);
    crypto::win32::RsaKeyBlobs blobs;
    ASSERT_EQ(crypto::win32::RsaKeyBlobsFromPem(k.pem, blobs), "");
    EXPECT_EQ(blobs.bits, k.bits);

    const Bytes modulus = WithoutLeadingZeros(FromHex(k.modulusHex));
    const Bytes exponent = WithoutLeadingZeros(FromHex(k.exponentHex));
    const std::vector<unsigned char>& cng = blobs.cng;
    BCRYPT_RSAKEY_BLOB head;
    ASSERT_GE(cng.size(), sizeof head);
    std::memcpy(&head, cng.data(), sizeof head);
    EXPECT_EQ(head.Magic, static_cast<ULONG>(BCRYPT_RSAPUBLIC_MAGIC));
    EXPECT_EQ(head.BitLength, k.bits);
    EXPECT_EQ(head.cbPrime1, 0u);
    EXPECT_EQ(head.cbPrime2, 0u);
    // CNG wants the modulus in exactly the key's size, big-endian.
    EXPECT_EQ(head.cbModulus, (k.bits + 7) / 8);
    ASSERT_EQ(cng.size(), sizeof head + head.cbPublicExp + head.cbModulus);
    const auto* at = cng.data() + sizeof head;
    EXPECT_EQ(Bytes(at, at + head.cbPublicExp), exponent);
    EXPECT_EQ(Bytes(at + head.cbPublicExp, cng.data() + cng.size()), modulus);

    // The fallback's PUBLICKEYBLOB: the same numbers, the modulus
    // little-endian; crypt32 states its length in whole bytes.
    const std::vector<unsigned char>& capi = blobs.capi;
    RSAPUBKEY pub;
    ASSERT_GE(capi.size(), sizeof(BLOBHEADER) + sizeof pub + modulus.size());
    std::memcpy(&pub, capi.data() + sizeof(BLOBHEADER), sizeof pub);
    EXPECT_EQ((pub.bitlen + 7) / 8, (k.bits + 7) / 8);
    Bytes capiExponent;
    for (DWORD e = pub.pubexp; e != 0; e >>= 8) capiExponent.insert(capiExponent.begin(), static_cast<std::uint8_t>(e));
    EXPECT_EQ(capiExponent, exponent);
    const auto* le = capi.data() + sizeof(BLOBHEADER) + sizeof pub;
    EXPECT_EQ(Bytes(std::make_reverse_iterator(le + modulus.size()), std::make_reverse_iterator(le)), modulus);
  }
}

}  // namespace
}  // namespace velmor::testing
