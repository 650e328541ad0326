// Windows side of the fake server's key: the checked-in fixture, decrypted
// with the CryptoAPI's RSA provider (CRYPT_OAEP is RSAES-OAEP with SHA-1),
// which Wine implements as well as Windows; CNG's OAEP is missing in Wine.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <stdexcept>

#include "tests/unit/crypto/TestKeys.h"

namespace velmor::testing {

// The CryptoAPI's private key blob sizes the primes as half the modulus'
// whole bytes: the primes of a 1031-bit key do not fit.
const bool kDecryptsKeysOfOddBitLength = false;

const TestRsaKey& ServerRsaKey() {
  static const TestRsaKey key = FixtureRsaKey();
  return key;
}

std::optional<std::vector<std::uint8_t>> DecryptOaep(const TestRsaKey& key, std::span<const std::uint8_t> cipher) {
  const std::string& pem = key.privatePem;
  DWORD derSize = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                            &derSize, nullptr, nullptr)) {
    throw std::runtime_error("test private key: Base64");
  }
  std::vector<BYTE> der(derSize);
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &derSize,
                       nullptr, nullptr);
  BYTE* blob = nullptr;
  DWORD blobSize = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, der.data(), derSize, CRYPT_DECODE_ALLOC_FLAG,
                           nullptr, &blob, &blobSize)) {
    throw std::runtime_error("test private key: DER");
  }
  HCRYPTPROV provider = 0;
  HCRYPTKEY handle = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
      !CryptImportKey(provider, blob, blobSize, 0, 0, &handle)) {
    LocalFree(blob);
    throw std::runtime_error("test private key refused by the CryptoAPI");
  }
  LocalFree(blob);
  // The CryptoAPI takes the cipher text little-endian.
  std::vector<BYTE> buffer(cipher.rbegin(), cipher.rend());
  DWORD length = static_cast<DWORD>(buffer.size());
  const bool ok = CryptDecrypt(handle, 0, TRUE, CRYPT_OAEP, buffer.data(), &length) != FALSE;
  CryptDestroyKey(handle);
  CryptReleaseContext(provider, 0);
  if (!ok) return std::nullopt;
  buffer.resize(length);
  return std::vector<std::uint8_t>(buffer.begin(), buffer.end());
}

}  // namespace velmor::testing
