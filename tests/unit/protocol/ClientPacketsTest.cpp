// What the client computes and writes: the password proofs and the login request.
#include <gtest/gtest.h>

#include "dbclient/protocol/Capabilities.h"
#include "dbclient/protocol/HandshakeResponse.h"
#include "dbclient/protocol/PasswordScramble.h"
#include "tests/unit/crypto/TestKeys.h"
#include "tests/unit/protocol/FakeMySqlServer.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor::db::protocol {
namespace {

using namespace testing;

// Views the first kScrambleLength bytes of b as the fixed-extent span the proof functions take; b
// must hold at least that many bytes.
std::span<const std::uint8_t, kScrambleLength> Nonce(const Bytes& b) {
  return std::span<const std::uint8_t, kScrambleLength>(b.data(), kScrambleLength);
}

TEST(PasswordScramble, KnownVectors) {
  const Bytes nonce = FromHex(mariadb::kScramble);
  struct Case {
    const char* name;
    bool sha2;
    const char* password;
    const char* expected;
  };
  const Case cases[] = {
      // What libmariadb sent to the real MariaDB, which accepted it.
      {"native, captured", false, mariadb::kPassword, mariadb::kNativeResponse},
      // Computed with `openssl dgst -sha256` from the documented formula.
      {"caching_sha2, openssl CLI", true, mariadb::kPassword,
       "f25825d1dc139deec23a8ea2f916bad510ba606aff569dace057dcdb3dcd5427"},
      {"native, empty password sends nothing", false, "", ""},
      {"caching_sha2, empty password sends one NUL", true, "", "00"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Bytes out{0xEE};  // must be replaced, not appended to
    // sha2 picks caching_sha2_password's proof or the native one; both take the same password and
    // nonce.
    const bool ok = tc.sha2 ? CachingSha2Response(tc.password, Nonce(nonce), out)
                            : NativePasswordResponse(tc.password, Nonce(nonce), out);
    ASSERT_TRUE(ok);
    EXPECT_EQ(out, FromHex(tc.expected));
  }
}

// The RSA plain text is (password + NUL) XOR the scramble repeated, so
// passwords longer than the scramble wrap around it.
TEST(PasswordScramble, RsaEncryptedPasswordDecryptsToMaskedPassword) {
  const Bytes nonce = FromHex(mariadb::kScramble);
  // The sizes are 0, 5, 19 and 47 bytes. With the NUL, 19 exactly fills the 20-byte scramble, and
  // 47 wraps it twice and ends in two non-ASCII bytes.
  const std::string passwords[] = {"", "short", std::string(19, 'p'), std::string(45, 'q') + "\xC3\xA1"};
  for (const std::string& pw : passwords) {
    SCOPED_TRACE("password of " + std::to_string(pw.size()) + " bytes");
    crypto::RsaResult r = RsaEncryptedPassword(pw, Nonce(nonce), velmor::testing::kFixtureRsaPublicPem);
    ASSERT_TRUE(r.Ok()) << r.error;
    auto plain = velmor::testing::DecryptOaep(velmor::testing::FixtureRsaKey(), r.cipher);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), pw.size() + 1);
    // Unmasks with the same 20-byte cycle, leaving the password followed by its NUL.
    for (std::size_t i = 0; i < plain->size(); ++i) (*plain)[i] ^= nonce[i % 20];
    EXPECT_EQ(std::string(plain->begin(), plain->end() - 1), pw);
    EXPECT_EQ(plain->back(), 0);
  }
}

TEST(PasswordScramble, RsaErrorsNeverCarryThePassword) {
  const Bytes nonce = FromHex(mariadb::kScramble);
  const std::string pw = "Zq-secret-pw";
  // One text is not PEM and the other is a key that is not RSA; each must fail without quoting the
  // password in its error.
  for (const char* pem : {"junk", velmor::testing::kEcPublicPem}) {
    crypto::RsaResult r = RsaEncryptedPassword(pw, Nonce(nonce), pem);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.error.find(pw), std::string::npos);
  }
}

TEST(HandshakeResponse, LayoutAsAServerReadsIt) {
  const Bytes auth(20, 0x5A);
  struct Case {
    const char* name;
    std::uint32_t caps;
    const char* database;
    const char* plugin;
  };
  const Case cases[] = {
      {"database and plugin", kClientProtocol41 | kClientSecureConnection | kClientConnectWithDb | kClientPluginAuth,
       "zideroraz_db", "mysql_native_password"},
      {"no database", kClientProtocol41 | kClientSecureConnection | kClientPluginAuth, "", "caching_sha2_password"},
      {"no plugin", kClientProtocol41 | kClientSecureConnection | kClientConnectWithDb, "db", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HandshakeResponse r;
    r.capabilities = tc.caps;
    r.user = "zideroraz";
    r.authResponse = auth;
    r.database = tc.database;
    r.pluginName = tc.plugin;
    Bytes payload;
    // An empty string means the request was built; any text is the reason it was refused.
    ASSERT_EQ(BuildHandshakeResponse(r, payload), "");
    ClientLogin c = ParseClientLogin(payload);  // throws on any leftover or missing byte
    EXPECT_EQ(c.capabilities, tc.caps);
    // In each case the client announces the same maximum packet size and character set and zeroes
    // the 23 filler bytes, whatever the flags.
    EXPECT_EQ(c.maxPacketSize, kMaxPacketSizeAnnounced);
    EXPECT_EQ(c.characterSet, kUtf8mb4GeneralCi);
    EXPECT_TRUE(c.fillerZero);
    EXPECT_EQ(c.user, "zideroraz");
    EXPECT_EQ(c.authResponse, auth);
    // Without CLIENT_CONNECT_WITH_DB or CLIENT_PLUGIN_AUTH the parser reads no such field, so the
    // empty expectation together with the parser's leftover check proves nothing extra was
    // written.
    EXPECT_EQ(c.database, tc.database);
    EXPECT_EQ(c.plugin, tc.plugin);
  }
}

TEST(HandshakeResponse, RefusesWhatItCannotCarry) {
  // 256 is one more than the single length byte in front of the auth response can state.
  const Bytes tooLong(256, 1);
  struct Case {
    const char* name;
    std::string_view user;
    std::string_view database;
    std::span<const std::uint8_t> auth;
    const char* error;
  };
  const Case cases[] = {
      {"NUL in the user", std::string_view("ab\0c", 4), "db", {}, "user name"},
      {"NUL in the database", "u", std::string_view("d\0b", 3), {}, "database"},
      {"auth response over 255 bytes", "u", "db", tooLong, "255"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HandshakeResponse r;
    r.capabilities = kClientProtocol41 | kClientSecureConnection | kClientConnectWithDb;
    r.user = tc.user;
    r.database = tc.database;
    r.authResponse = tc.auth;
    Bytes payload;
    std::string why = BuildHandshakeResponse(r, payload);
    // Only a fragment of the reason is matched, so the wording around it may change.
    EXPECT_NE(why.find(tc.error), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace velmor::db::protocol
