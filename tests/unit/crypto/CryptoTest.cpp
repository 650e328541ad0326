#include "dbclient/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/unit/crypto/TestKeys.h"

namespace velmor::crypto {
namespace {

using testing::FromHex;

// Input in a heap buffer of exactly its size, so AddressSanitizer catches
// a read past the end.
struct HeapBytes {
  explicit HeapBytes(std::string_view s) : size(s.size()), data(new std::uint8_t[s.size()]) {
    std::copy(s.begin(), s.end(), data.get());
  }
  std::span<const std::uint8_t> Span(std::size_t from = 0, std::size_t count = std::dynamic_extent) const {
    return std::span<const std::uint8_t>(data.get(), size).subspan(from, count);
  }
  std::size_t size;
  std::unique_ptr<std::uint8_t[]> data;
};

template <std::size_t N>
std::vector<std::uint8_t> ToVector(const std::array<std::uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

// FIPS 180-2 appendix examples and the empty message.
TEST(Digest, KnownVectorsWholeAndSplit) {
  struct Case {
    const char* name;
    std::string_view input;
    const char* sha1;
    const char* sha256;
  };
  const Case cases[] = {
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HeapBytes in(tc.input);
    // Every split into two parts gives the digest of the whole.
    for (std::size_t cut = 0; cut <= in.size; ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      Sha1Digest d1{};
      Sha256Digest d256{};
      ASSERT_TRUE(Sha1({in.Span(0, cut), in.Span(cut)}, d1));
      ASSERT_TRUE(Sha256({in.Span(0, cut), in.Span(cut)}, d256));
      EXPECT_EQ(ToVector(d1), FromHex(tc.sha1));
      EXPECT_EQ(ToVector(d256), FromHex(tc.sha256));
    }
  }
}

class RsaOaep : public ::testing::Test {
 protected:
  // Stands for a password: must come back from decryption, never in an error.
  const std::string secret_ = std::string("Pw-s3cret-\xC3\xA9", 13) + '\0';
  HeapBytes message_{secret_};
};

TEST_F(RsaOaep, RoundTripsThroughBothPemForms) {
  struct Case {
    const char* name;
    std::string pem;
    testing::TestRsaKey key;
  };
  const Case cases[] = {
      {"fixture, SubjectPublicKeyInfo", testing::kFixtureRsaPublicPem, testing::FixtureRsaKey()},
      {"fixture, PKCS#1", testing::kFixtureRsaPublicPkcs1Pem, testing::FixtureRsaKey()},
      {"fixture inside other text", std::string("key follows\r\n") + testing::kFixtureRsaPublicPem + "trailer",
       testing::FixtureRsaKey()},
      {"server key of this run", testing::ServerRsaKey().publicPem, testing::ServerRsaKey()},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    RsaResult a = RsaOaepEncrypt(tc.pem, message_.Span());
    ASSERT_TRUE(a.Ok()) << a.error;
    EXPECT_EQ(a.cipher.size(), 256u);
    auto plain = testing::DecryptOaep(tc.key, a.cipher);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(std::string(plain->begin(), plain->end()), secret_);
    // OAEP is randomised: the same password never gives the same bytes twice.
    RsaResult b = RsaOaepEncrypt(tc.pem, message_.Span());
    ASSERT_TRUE(b.Ok());
    EXPECT_NE(a.cipher, b.cipher);
  }
}

// A cipher text made by OpenSSL's command line decrypts here: the padding
// (SHA-1, MGF1-SHA-1, empty label) is the one MySQL servers use.
TEST_F(RsaOaep, DecryptsOpenSslCipherText) {
  auto plain = testing::DecryptOaep(testing::FixtureRsaKey(), FromHex(testing::kFixtureOaepCipherHex));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(std::string(plain->begin(), plain->end()), testing::kFixtureOaepPlain);
}

TEST_F(RsaOaep, MessageLengthLimitOfTheKey) {
  // 2048-bit key: k - 2*20 - 2 = 214 bytes at most.
  HeapBytes longest(std::string(214, 'x'));
  RsaResult ok = RsaOaepEncrypt(testing::kFixtureRsaPublicPem, longest.Span());
  ASSERT_TRUE(ok.Ok()) << ok.error;
  auto plain = testing::DecryptOaep(testing::FixtureRsaKey(), ok.cipher);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->size(), 214u);

  HeapBytes tooLong(std::string(215, 'x'));
  RsaResult bad = RsaOaepEncrypt(testing::kFixtureRsaPublicPem, tooLong.Span());
  EXPECT_FALSE(bad.Ok());
  EXPECT_TRUE(bad.cipher.empty());
}

TEST_F(RsaOaep, LargerKeyGivesLongerCipherText) {
  RsaResult r = RsaOaepEncrypt(testing::kRsa4096PublicPem, message_.Span());
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(r.cipher.size(), 512u);
}

// A modulus that fills no whole byte: the cipher text has the modulus' byte
// length, and the key's size is counted in bits as OpenSSL counts them.
TEST_F(RsaOaep, KeyOfOddBitLength) {
  const testing::TestRsaKey key = testing::Rsa1031Exponent3Key();
  RsaResult r = RsaOaepEncrypt(key.publicPem, message_.Span());
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(r.cipher.size(), 129u);
  if (testing::kDecryptsKeysOfOddBitLength) {
    auto plain = testing::DecryptOaep(key, r.cipher);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(std::string(plain->begin(), plain->end()), secret_);
  }
  // 129 - 2*20 - 2 = 87 bytes at most.
  HeapBytes tooLong(std::string(88, 'x'));
  EXPECT_FALSE(RsaOaepEncrypt(key.publicPem, tooLong.Span()).Ok());
  HeapBytes longest(std::string(87, 'x'));
  EXPECT_TRUE(RsaOaepEncrypt(key.publicPem, longest.Span()).Ok());
}

TEST_F(RsaOaep, UnusableKeysAreErrorsNotCrashes) {
  const std::string spki = testing::kFixtureRsaPublicPem;
  const std::size_t bodyStart = spki.find("-----\n") + 6;
  const std::size_t endLine = spki.find("-----END");
  std::string cutBody = spki;
  cutBody.erase(bodyStart + 40, endLine - bodyStart - 40);  // DER cut short, Base64 still valid
  std::string badBase64 = spki;
  badBase64.replace(bodyStart + 10, 4, "!*?~");
  std::string huge = std::string("-----BEGIN PUBLIC KEY-----\n") + std::string(2 * 1024 * 1024, 'A') +
                     "\n-----END PUBLIC KEY-----\n";
  std::string notDer = "-----BEGIN PUBLIC KEY-----\nSGVsbG8sIHdvcmxkIQ==\n-----END PUBLIC KEY-----\n";
  std::string pkcs1UnderSpkiLabel = testing::kFixtureRsaPublicPkcs1Pem;
  pkcs1UnderSpkiLabel.replace(pkcs1UnderSpkiLabel.find("BEGIN RSA PUBLIC"), 16, "BEGIN PUBLIC");
  pkcs1UnderSpkiLabel.replace(pkcs1UnderSpkiLabel.find("END RSA PUBLIC"), 14, "END PUBLIC");

  struct Case {
    const char* name;
    std::string pem;
    const char* reason;  // part of the error; nullptr where the platforms word it differently
  };
  const Case cases[] = {
      {"empty", "", "not PEM"},
      {"plain text", "not a key at all", "not PEM"},
      {"private key only", testing::kFixtureRsaPrivatePem, "no public key"},
      {"no END line", spki.substr(0, endLine), "no END line"},
      {"Base64 with junk", badBase64, nullptr},
      {"DER cut short", cutBody, nullptr},
      {"Base64 of text", notDer, nullptr},
      {"PKCS#1 under the SPKI label", pkcs1UnderSpkiLabel, nullptr},
      {"2 MB of Base64", huge, "too long"},
      {"EC key", testing::kEcPublicPem, "not an RSA key"},
      {"512-bit RSA key", testing::kRsa512PublicPem, "512 bits"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    RsaResult r = RsaOaepEncrypt(tc.pem, message_.Span());
    EXPECT_FALSE(r.Ok());
    EXPECT_TRUE(r.cipher.empty());
    if (tc.reason != nullptr) {
      EXPECT_NE(r.error.find(tc.reason), std::string::npos) << r.error;
    }
    EXPECT_EQ(r.error.find("s3cret"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmor::crypto
