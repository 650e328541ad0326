#pragma once
// A scripted MySQL server for the login tests: it sends a greeting, reads the
// client's packets, checks them as a real server would (sequence ids, the
// password proofs of mysql_native_password and caching_sha2_password, the
// RSA-encrypted password) and answers. It holds an RSA key pair for
// caching_sha2_password's full authentication and for sha256_password.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/unit/crypto/TestKeys.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor::db::protocol::testing {

struct FakeServerConfig {
  std::string greetingPlugin = "caching_sha2_password";
  std::string accountPlugin = "caching_sha2_password";
  std::string user = "zideroraz";
  std::string password = "Hv4nQe8kTy2Jb-test";
  std::string database = "zideroraz_db";
  bool cached = false;  // caching_sha2_password: the account is in the server's cache
  std::uint32_t capabilities = 0xDFFFF7FF;
  velmor::testing::TestRsaKey key = velmor::testing::ServerRsaKey();
};

// The login request as the server read it.
struct ClientLogin {
  std::uint32_t capabilities = 0;
  std::uint32_t maxPacketSize = 0;
  std::uint8_t characterSet = 0;
  bool fillerZero = false;
  std::string user;
  Bytes authResponse;
  std::string database;  // empty when CLIENT_CONNECT_WITH_DB is not set
  std::string plugin;    // empty when CLIENT_PLUGIN_AUTH is not set
};

// Parses a HandshakeResponse41 payload the way a server does; throws on junk.
ClientLogin ParseClientLogin(std::span<const std::uint8_t> payload);

class FakeMySqlServer {
 public:
  explicit FakeMySqlServer(FakeServerConfig config);

  Bytes Greeting();  // the framed greeting, sequence 0
  // Everything the server writes in answer to the bytes the client wrote.
  Bytes OnClient(std::span<const std::uint8_t> written);

  const ClientLogin& Login() const { return login_; }
  std::vector<std::string> events;  // what happened, e.g. "switch", "fast auth", "key request"
  std::string decryptedPassword;    // what full authentication revealed
  std::string fault;                // a protocol fault of the client, if any

 private:
  Bytes Answer(std::span<const std::uint8_t> payload);
  Bytes Send(std::span<const std::uint8_t> payload);
  Bytes CheckFastProof(std::span<const std::uint8_t> proof);
  Bytes Verdict(bool ok);

  enum class Phase { login, switched, full_auth, key_sent, finished };
  FakeServerConfig config_;
  Phase phase_ = Phase::login;
  std::string plugin_;  // the method the exchange is in
  Bytes scramble_;
  std::uint8_t sequence_ = 0;
  ClientLogin login_;
  Bytes inbox_;
};

}  // namespace velmor::db::protocol::testing
