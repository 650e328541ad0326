#pragma once
// Test-only key fixtures (see TestKeys.cpp) and the RSA decryption a fake
// server needs, from the same platform library the client uses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::testing {

extern const char* const kFixtureRsaPrivatePem;
extern const char* const kFixtureRsaPublicPem;
extern const char* const kFixtureRsaPublicPkcs1Pem;
extern const char* const kFixtureOaepCipherHex;
extern const std::string_view kFixtureOaepPlain;
extern const char* const kRsa512PublicPem;
extern const char* const kRsa4096PublicPem;
extern const char* const kEcPublicPem;
extern const char* const kRsa1031Exponent3PrivatePem;
extern const char* const kRsa1031Exponent3PublicPem;

// An RSA public key and the numbers OpenSSL's command line prints for it.
struct PublicKeyNumbers {
  const char* name;
  const char* pem;
  unsigned bits;
  const char* modulusHex;   // as printed, colons and a leading 00 included
  const char* exponentHex;
};
const std::vector<PublicKeyNumbers>& PublicKeyNumberFixtures();

std::vector<std::uint8_t> FromHex(std::string_view hex);

// An RSA key pair a fake server holds.
struct TestRsaKey {
  std::string privatePem;  // PKCS#1 "RSA PRIVATE KEY"
  std::string publicPem;   // SubjectPublicKeyInfo "PUBLIC KEY"
};

// The checked-in 2048-bit fixture.
TestRsaKey FixtureRsaKey();
// A checked-in 1031-bit key with exponent 3: its modulus fills no whole byte.
TestRsaKey Rsa1031Exponent3Key();
// A key for a fake server: generated afresh (once per process) where the
// test can make one (OpenSSL), the fixture elsewhere (Windows).
const TestRsaKey& ServerRsaKey();

// False where DecryptOaep cannot hold a private key of odd bit length.
extern const bool kDecryptsKeysOfOddBitLength;

// RSAES-OAEP-SHA-1 decryption; nullopt when the cipher text does not decrypt.
std::optional<std::vector<std::uint8_t>> DecryptOaep(const TestRsaKey& key, std::span<const std::uint8_t> cipher);

}  // namespace velmor::testing
