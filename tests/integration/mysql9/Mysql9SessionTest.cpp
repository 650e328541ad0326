// The session against Oracle's MySQL 9 on loopback (the velmor_mysql9
// fixture), directly and through tinyproxy and squid: caching_sha2_password
// as MySQL 8.4 and 9 default to it, its full authentication right after
// FLUSH PRIVILEGES (the password RSA-encrypted, the server's key asked for or
// pinned) and its fast authentication on the next login, and the server's
// refusals: 1045, 1049, and 3159 from a server that requires TLS. Then the
// same over TLS: TLS 1.3 on the first server, 1.2 on the second, verified
// against the test CA, the full authentication's password inside TLS.
//
// A relay on loopback between the client and its first hop records both
// directions, so each row checks which exchange the server chose and what
// the client sent, not only that the login ended well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/BuildSettings.h"
#include "dbclient/net/Session.h"
#include "dbclient/net/Socket.h"
#include "dbclient/tls/TlsClient.h"
#include "tests/integration/PeerSettings.h"
#include "tests/integration/mysql9/Mysql9Peer.h"
#include "tests/support/Process.h"
#include "tests/support/SessionRequest.h"
#include "tests/unit/crypto/TestKeys.h"
#include "tests/unit/net/PeerSocket.h"

namespace velmor::db::net {
namespace {

using namespace std::chrono_literals;
namespace mysql9 = test::mysql9;

const BuildSettings& Loopback() { return GetBuildSettings(); }

// How the client reaches MySQL 9.
enum class Route { direct, tinyproxy, squid };

const char* Name(Route r) {
  switch (r) {
    case Route::direct:
      return "direct";
    case Route::tinyproxy:
      return "through tinyproxy";
    case Route::squid:
      return "through squid";
  }
  return "?";
}

std::uint16_t ProxyPort(Route r) { return r == Route::squid ? mysql9::kSquidPort : test::kOpenProxyPort; }

// The check's account on MySQL 9, on the route; the program's own limits.
test::SessionRequest Request(Route route, std::uint16_t serverPort = mysql9::kPort) {
  test::SessionRequest o;
  o.settings.server = Text(Loopback().serverHost);
  o.settings.port = serverPort;
  o.settings.username = Text(Loopback().dbUser);
  o.settings.password = Text(Loopback().dbPassword);
  o.settings.database = Text(Loopback().dbName);
  if (route != Route::direct) {
    o.settings.proxy.hostName = u"127.0.0.1";
    o.settings.proxy.port = ProxyPort(route);
  }
  return o;
}

const std::string kWrongPassword = "Wrong-Mk7-pass";

void ExpectNoSecret(const std::string& text) {
  for (const std::string& s : {ToUtf8(Loopback().dbPassword), ToUtf8(Text(mysql9::kCachePassword)), kWrongPassword}) {
    EXPECT_EQ(text.find(s), std::string::npos) << "a password in: " << text;
  }
}

class Mysql9Session : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment skips every test when the peers cannot run; a peer
    // that should run and does not is a failure.
    ASSERT_FALSE(mysql9::ReadStateFile("main/data/public_key.pem").empty())
        << "the MySQL 9 peer is not running (integration.mysql9.start)";
  }
};

// One connection between the client and its first hop, forwarded both ways
// and recorded, on a thread of its own.
class RecordingRelay {
 public:
  explicit RecordingRelay(std::uint16_t upstreamPort) : upstreamPort_(upstreamPort) {
    listener_ = test::peer::ListenLoopback(port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~RecordingRelay() {
    stop_ = true;
    thread_.join();
    test::peer::Close(listener_);
  }
  RecordingRelay(const RecordingRelay&) = delete;
  RecordingRelay& operator=(const RecordingRelay&) = delete;

  std::uint16_t Port() const { return port_; }

  // Waits (at most 20 s) until either side has closed; false when neither did.
  bool WaitUntilClosed() {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, 20s, [this] { return done_; });
  }
  std::string FromClient() {
    std::lock_guard lock(mutex_);
    return fromClient_;
  }
  std::string FromServer() {
    std::lock_guard lock(mutex_);
    return fromServer_;
  }

 private:
  void Run() {
    const test::peer::Handle client = test::peer::AcceptWithin(listener_, 20000);
    Socket upstream;
    if (client != test::peer::kNoHandle &&
        upstream.Connect(Ipv4Address{{127, 0, 0, 1}}, upstreamPort_, std::chrono::steady_clock::now() + 10s).status ==
            IoStatus::ok) {
      Forward(client, upstream);
    }
    upstream.Close();
    if (client != test::peer::kNoHandle) test::peer::Close(client);
    std::lock_guard lock(mutex_);
    done_ = true;
    ended_.notify_all();
  }

  // Short waits on each side in turn: a login is a few packets each way.
  void Forward(test::peer::Handle client, Socket& upstream) {
    char buffer[16384];
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!stop_ && std::chrono::steady_clock::now() < giveUp) {
      const int n = test::peer::ReceiveWithin(client, buffer, sizeof buffer, 5);
      if (n == 0 || n == -2) return;
      if (n > 0) {
        Record(fromClient_, buffer, static_cast<std::size_t>(n));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
        if (upstream.SendAll(std::span(bytes, static_cast<std::size_t>(n)), 10s).status != IoStatus::ok) return;
      }
      std::uint8_t down[16384];
      const IoResult got = upstream.Receive(std::span(down), 5ms);
      if (got.status == IoStatus::ok) {
        Record(fromServer_, reinterpret_cast<const char*>(down), got.bytes);
        if (!test::peer::SendAll(client, reinterpret_cast<const char*>(down), got.bytes)) return;
      } else if (got.status != IoStatus::timed_out) {
        return;
      }
    }
  }

  void Record(std::string& into, const char* bytes, std::size_t size) {
    std::lock_guard lock(mutex_);
    into.append(bytes, size);
  }

  std::uint16_t upstreamPort_;
  std::uint16_t port_ = 0;
  test::peer::Handle listener_ = test::peer::kNoHandle;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::string fromClient_;
  std::string fromServer_;
  std::thread thread_;
};

// The payloads of the MySQL packets in one direction, after the CONNECT
// request or the proxy's reply when the stream went through a proxy.
// Anything that is not whole packets is reported in `error`.
std::vector<std::string> Payloads(const std::string& stream, bool proxied, std::string& error) {
  std::size_t at = 0;
  if (proxied) {
    at = stream.find("\r\n\r\n");
    if (at == std::string::npos) {
      error = "no end of the HTTP header";
      return {};
    }
    at += 4;
  }
  std::vector<std::string> out;
  while (at < stream.size()) {
    if (stream.size() - at < 4) {
      error = "a truncated packet header";
      return out;
    }
    const auto byte = [&](std::size_t k) { return static_cast<std::size_t>(static_cast<unsigned char>(stream[at + k])); };
    const std::size_t length = byte(0) | byte(1) << 8 | byte(2) << 16;
    if (stream.size() - at - 4 < length) {
      error = "a truncated packet";
      return out;
    }
    out.push_back(stream.substr(at + 4, length));
    at += 4 + length;
  }
  return out;
}

// Which caching_sha2_password exchange a login went through.
enum class Exchange {
  full_asking_key,   // 0x04, the client asks for the key (0x02), the server sends its PEM
  full_pinned_key,   // 0x04, the client encrypts with the key it was given
  fast,              // 0x03: the server had the password's hash cached
};

const char* Name(Exchange e) {
  switch (e) {
    case Exchange::full_asking_key:
      return "full authentication, the server's key asked for";
    case Exchange::full_pinned_key:
      return "full authentication, the key pinned";
    case Exchange::fast:
      return "fast authentication";
  }
  return "?";
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The recorded login went through exactly `expected`, ended with the server's
// OK (or its ERR with `refusal`), and the client quit.
void ExpectExchange(RecordingRelay& relay, bool proxied, Exchange expected, std::uint16_t refusal = 0) {
  SCOPED_TRACE(Name(expected));
  ASSERT_TRUE(relay.WaitUntilClosed());
  std::string error;
  const std::vector<std::string> server = Payloads(relay.FromServer(), proxied, error);
  ASSERT_EQ(error, "") << "from the server";
  const std::vector<std::string> client = Payloads(relay.FromClient(), proxied, error);
  ASSERT_EQ(error, "") << "from the client";
  ExpectNoSecret(relay.FromClient());

  // Protocol::HandshakeV10 of MySQL 9, offering caching_sha2_password.
  ASSERT_FALSE(server.empty());
  EXPECT_TRUE(StartsWith(server[0], std::string("\x0a") + "9.")) << server[0].substr(0, 12);
  EXPECT_NE(server[0].find("caching_sha2_password"), std::string::npos);
  // It offers TLS (CLIENT_SSL in int<2> capability_flags_1, after the
  // version, int<4> thread id, 8 bytes of scramble and a filler).
  if (const std::size_t end = server[0].find('\0'); end != std::string::npos && server[0].size() >= end + 16) {
    const auto low = static_cast<unsigned char>(server[0][end + 14]);
    const auto high = static_cast<unsigned char>(server[0][end + 15]);
    EXPECT_NE((low | high << 8) & 0x0800, 0) << "no CLIENT_SSL";
  } else {
    ADD_FAILURE() << "a greeting too short for its capabilities";
  }

  std::vector<std::string> serverAfterGreeting(server.begin() + 1, server.end());
  const std::string full = "\x01\x04";
  const std::string fast = "\x01\x03";
  const std::string askKey = "\x02";
  ASSERT_GE(client.size(), 1u);
  const std::string& login = client[0];  // HandshakeResponse41
  EXPECT_NE(login.find("caching_sha2_password"), std::string::npos);
  std::vector<std::string> clientAfterLogin(client.begin() + 1, client.end());
  // COM_QUIT when the login succeeded; nothing after an ERR.
  if (refusal == 0) {
    ASSERT_FALSE(clientAfterLogin.empty());
    EXPECT_EQ(clientAfterLogin.back(), "\x01");
    clientAfterLogin.pop_back();
  }
  ASSERT_FALSE(serverAfterGreeting.empty());
  const std::string& last = serverAfterGreeting.back();
  if (refusal == 0) {
    EXPECT_EQ(last.substr(0, 1), std::string(1, '\0')) << "the login did not end with OK";
  } else {
    ASSERT_GE(last.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(last[0]), 0xFFu);
    EXPECT_EQ(static_cast<unsigned char>(last[1]) | static_cast<unsigned char>(last[2]) << 8, refusal);
  }
  serverAfterGreeting.pop_back();

  switch (expected) {
    case Exchange::fast:
      EXPECT_EQ(serverAfterGreeting, std::vector<std::string>{fast});
      EXPECT_TRUE(clientAfterLogin.empty());
      break;
    case Exchange::full_asking_key:
      ASSERT_EQ(serverAfterGreeting.size(), 2u);
      EXPECT_EQ(serverAfterGreeting[0], full);
      EXPECT_TRUE(StartsWith(serverAfterGreeting[1], "\x01-----BEGIN PUBLIC KEY-----"));
      ASSERT_EQ(clientAfterLogin.size(), 2u);
      EXPECT_EQ(clientAfterLogin[0], askKey);
      EXPECT_EQ(clientAfterLogin[1].size(), 256u) << "RSA-OAEP under the server's 2048-bit key";
      break;
    case Exchange::full_pinned_key:
      EXPECT_EQ(serverAfterGreeting, std::vector<std::string>{full});
      ASSERT_EQ(clientAfterLogin.size(), 1u);
      EXPECT_EQ(clientAfterLogin[0].size(), 256u) << "RSA-OAEP under the server's 2048-bit key";
      break;
  }
}

// The account on `route`, its first hop replaced by a recording relay.
test::SessionRequest ThroughRelay(Route route, const RecordingRelay& relay) {
  test::SessionRequest o = Request(route);
  o.settings.username = mysql9::kCacheUser;
  o.settings.password = Text(mysql9::kCachePassword);
  if (route == Route::direct) {
    o.settings.port = relay.Port();
  } else {
    o.settings.proxy.port = relay.Port();
  }
  return o;
}

std::uint16_t FirstHop(Route route) { return route == Route::direct ? mysql9::kPort : ProxyPort(route); }

// Right after FLUSH PRIVILEGES the server has no hash of the password: the
// client must send it RSA-encrypted over the clear connection (with the
// key it is given, or the one it asks for). The next login of the account
// is the fast one. Through both proxies as well as directly.
TEST_F(Mysql9Session, FullAuthenticationAfterFlushThenFast) {
  struct Case {
    Route route;
    bool pinKey;
  };
  const std::string serverKey = mysql9::ReadStateFile("main/data/public_key.pem");
  const Case cases[] = {
      {Route::direct, false}, {Route::direct, true},   {Route::tinyproxy, false},
      {Route::tinyproxy, true}, {Route::squid, false}, {Route::squid, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::string(Name(tc.route)) + (tc.pinKey ? ", key pinned" : ", key asked for"));
    ASSERT_EQ(mysql9::FlushPrivileges(), "");
    for (const Exchange expected : {tc.pinKey ? Exchange::full_pinned_key : Exchange::full_asking_key, Exchange::fast}) {
      RecordingRelay relay(FirstHop(tc.route));
      test::SessionRequest o = ThroughRelay(tc.route, relay);
      if (tc.pinKey) o.options.serverPublicKeyPem = serverKey;
      ConnectFailure failure;
      auto session = test::OpenSession(o, failure);
      ASSERT_NE(session, nullptr) << failure.clientMessage;
      session->Quit();
      ExpectExchange(relay, tc.route != Route::direct, expected);
    }
  }
}

// A pinned key that is not the server's: the server cannot decrypt the
// password and refuses the account, as for a wrong password.
TEST_F(Mysql9Session, PinnedKeyOfAnotherServerIsRefused) {
  ASSERT_EQ(mysql9::FlushPrivileges(), "");
  RecordingRelay relay(mysql9::kPort);
  test::SessionRequest o = ThroughRelay(Route::direct, relay);
  o.options.serverPublicKeyPem = velmor::testing::kFixtureRsaPublicPem;
  ConnectFailure failure;
  EXPECT_EQ(test::OpenSession(o, failure), nullptr);
  EXPECT_EQ(failure.stage, Stage::login);
  EXPECT_EQ(failure.serverErrorCode, 1045) << failure.clientMessage;
  ExpectExchange(relay, false, Exchange::full_pinned_key, 1045);
}

// The check's account gets through every way, and the greeting is MySQL 9's.
TEST_F(Mysql9Session, LoginSucceeds) {
  struct Case {
    const char* name;
    test::SessionRequest request;
  };
  test::SessionRequest byAddress = Request(Route::direct);
  byAddress.settings.server = u"127.0.0.1";
  test::SessionRequest basicAuth = Request(Route::tinyproxy);
  basicAuth.settings.proxy.port = test::kAuthProxyPort;
  basicAuth.settings.proxy.userName = test::kProxyUser;
  basicAuth.settings.proxy.password = test::kProxyPassword;
  test::SessionRequest squidByName = Request(Route::squid);
  squidByName.settings.proxy.hostName = u"localhost";
  const Case cases[] = {
      {"direct, server by name", Request(Route::direct)},
      {"direct, server by address", byAddress},
      {"through tinyproxy", Request(Route::tinyproxy)},
      {"through tinyproxy with BasicAuth", basicAuth},
      {"through squid", Request(Route::squid)},
      {"through squid named localhost", squidByName},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<StepEvent> steps;
    test::SessionRequest o = tc.request;
    o.options.onStep = [&steps](const StepEvent& e) { steps.push_back(e); };
    ConnectFailure failure;
    auto session = test::OpenSession(o, failure);
    ASSERT_NE(session, nullptr) << failure.clientMessage;
    session->Quit();
    EXPECT_FALSE(session->IsOpen());
    bool sawGreeting = false;
    for (const StepEvent& e : steps) {
      if (e.stage != Stage::greeting) continue;
      sawGreeting = true;
      EXPECT_TRUE(StartsWith(e.serverVersion, "9.")) << e.serverVersion;
      EXPECT_EQ(e.authPlugin, "caching_sha2_password");
    }
    EXPECT_TRUE(sawGreeting);
  }
}

// MySQL 9's refusals reach the failure with their code, state and text.
TEST_F(Mysql9Session, RefusalsAreNamed) {
  struct Case {
    std::string name;
    test::SessionRequest request;
    Stage stage;
    Cause cause;
    std::uint16_t serverError;  // 0: none
    std::string sqlState;
    std::string message;  // in the client message
  };
  std::vector<Case> cases;
  for (const Route route : {Route::direct, Route::tinyproxy, Route::squid}) {
    test::SessionRequest wrongPassword = Request(route);
    wrongPassword.settings.password = FromUtf8(kWrongPassword);
    cases.push_back({std::string("wrong password, ") + Name(route), wrongPassword, Stage::login, Cause::server_error,
                     1045, "28000", "Access denied for user '" + ToUtf8(Loopback().dbUser) + "'"});
    // The server requires TLS (require_secure_transport=ON): the clear
    // login is refused however it travels.
    cases.push_back({std::string("server requires TLS, ") + Name(route), Request(route, mysql9::kSecurePort),
                     Stage::login, Cause::server_error, 3159, "HY000", "3159"});
  }
  test::SessionRequest unknownDatabase = Request(Route::direct);
  unknownDatabase.settings.database = u"zideroraz_missing";
  cases.push_back({"unknown database", unknownDatabase, Stage::login, Cause::server_error, 1049, "42000",
                   "zideroraz_missing"});
  // squid lets CONNECT through to the MySQL 9 ports only.
  test::SessionRequest squidOtherPort = Request(Route::squid, Loopback().serverPort);
  cases.push_back({"squid refuses another port", squidOtherPort, Stage::proxy_reply, Cause::proxy_status, 0, "",
                   "proxy answered: HTTP/1.1 403 Forbidden"});

  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ConnectFailure failure;
    EXPECT_EQ(test::OpenSession(tc.request, failure), nullptr);
    EXPECT_EQ(failure.stage, tc.stage) << failure.clientMessage;
    EXPECT_EQ(failure.cause, tc.cause) << failure.clientMessage;
    EXPECT_EQ(failure.serverErrorCode, tc.serverError) << failure.clientMessage;
    EXPECT_EQ(failure.sqlState, tc.sqlState) << failure.clientMessage;
    EXPECT_NE(failure.clientMessage.find(tc.message), std::string::npos) << failure.clientMessage;
    ExpectNoSecret(failure.clientMessage + failure.serverMessage);
  }
}

// An account the server does not have. MySQL 9 does not say so at once: so
// that no one can probe for account names, it plays an authentication for
// it with a method it picks at random per name and per server run,
// caching_sha2_password or sha256_password, and refuses only at the end.
// Several names, so that both methods are all but sure to come up.
TEST_F(Mysql9Session, UnknownAccountIsRefused) {
  for (const Route route : {Route::direct, Route::squid}) {
    for (const char16_t* name : {u"velmor_nobody", u"velmor_nobody_2", u"velmor_nobody_3", u"velmor_nobody_4",
                                 u"velmor_nobody_5", u"velmor_nobody_6"}) {
      SCOPED_TRACE(std::string(Name(route)) + " " + ToUtf8(name));
      test::SessionRequest o = Request(route);
      o.settings.username = name;
      ConnectFailure failure;
      EXPECT_EQ(test::OpenSession(o, failure), nullptr);
      EXPECT_EQ(failure.stage, Stage::login) << failure.clientMessage;
      EXPECT_EQ(failure.cause, Cause::server_error) << failure.clientMessage;
      EXPECT_EQ(failure.serverErrorCode, 1045) << failure.clientMessage;
      EXPECT_EQ(failure.sqlState, "28000");
      ExpectNoSecret(failure.clientMessage + failure.serverMessage);
    }
  }
}

// TLS with the test CA that signed the peers' certificates.
test::SessionRequest OverTls(test::SessionRequest o) {
  o.options.tls = TlsMode::required;
  o.options.serverCaPem = mysql9::ReadStateFile("ca/ca.pem");
  return o;
}

// Where the platform's TLS library is not built in (or cannot load), every
// TLS case is skipped with its reason.
std::string TlsUnavailable() {
  std::string problem;
  return tls::NewTlsClient({}, problem) ? std::string() : problem;
}

#define VELMOR_SKIP_WITHOUT_TLS()                                              \
  if (const std::string why = TlsUnavailable(); !why.empty()) GTEST_SKIP() << why

// The first server offers TLS 1.3, the second speaks 1.2 only; each is
// reached directly (by name and by address, both in the certificate) and
// through both proxies, the tunnel carrying the handshake unchanged.
TEST_F(Mysql9Session, TlsLoginEveryWay) {
  VELMOR_SKIP_WITHOUT_TLS();
  ASSERT_FALSE(mysql9::ReadStateFile("ca/ca.pem").empty());
  struct Case {
    std::uint16_t port;
    const char* protocol;
  };
  // Wine's SChannel offers no TLS 1.3: there the first server agrees on 1.2,
  // every other fact is still checked, and the test ends as a skip that
  // says so rather than as a pass.
  bool wineWithout13 = false;
  for (const Case server : {Case{mysql9::kPort, "TLSv1.3"}, Case{mysql9::kSecurePort, "TLSv1.2"}}) {
    for (const Route route : {Route::direct, Route::tinyproxy, Route::squid}) {
      for (const bool byAddress : {false, true}) {
        if (byAddress && route != Route::direct) continue;
        SCOPED_TRACE(std::string(server.protocol) + ", " + Name(route) + (byAddress ? ", by address" : ""));
        test::SessionRequest o = OverTls(Request(route, server.port));
        if (byAddress) o.settings.server = u"127.0.0.1";
        std::vector<StepEvent> steps;
        o.options.onStep = [&steps](const StepEvent& e) { steps.push_back(e); };
        ConnectFailure failure;
        auto session = test::OpenSession(o, failure);
        ASSERT_NE(session, nullptr) << failure.clientMessage;
        EXPECT_TRUE(session->Secured());
        session->Quit();
        std::vector<Stage> order;
        const tls::HandshakeInfo* info = nullptr;
        for (const StepEvent& e : steps) {
          order.push_back(e.stage);
          if (e.stage == Stage::tls_handshake && e.tls) info = &*e.tls;
        }
        // The handshake comes between the clear greeting and the login.
        ASSERT_GE(order.size(), 3u);
        EXPECT_EQ(std::vector<Stage>(order.end() - 3, order.end()),
                  (std::vector<Stage>{Stage::greeting, Stage::tls_handshake, Stage::login}));
        ASSERT_NE(info, nullptr);
        if (test::RunningUnderWine() && server.port == mysql9::kPort && info->protocol == "TLSv1.2") {
          wineWithout13 = true;
        } else {
          EXPECT_EQ(info->protocol, server.protocol);
        }
        EXPECT_FALSE(info->cipher.empty());
        EXPECT_EQ(info->verdict, tls::Verdict::trusted) << info->verdictText;
        EXPECT_TRUE(info->pinnedCa);
        EXPECT_EQ(info->certificate.subject, "CN=localhost");
        EXPECT_EQ(info->certificate.issuer, "CN=VelmorCheck test CA");
        EXPECT_EQ(info->certificate.names, (std::vector<std::string>{"localhost", "127.0.0.1"}));
        EXPECT_EQ(info->certificate.sha256.size(), 32u * 3 - 1) << info->certificate.sha256;
        EXPECT_EQ(info->certificate.notBefore.size(), 20u) << info->certificate.notBefore;
        EXPECT_LT(info->certificate.notBefore, info->certificate.notAfter);
      }
    }
  }
  if (wineWithout13) GTEST_SKIP() << "TLS 1.3 not checked: Wine's SChannel offered the server TLS 1.2 only";
}

// The TLS records of one direction after the first `skip` bytes (the
// proxy's header and the clear MySQL packets): their content types, or
// `error` when the bytes are not whole records.
std::vector<int> RecordTypes(const std::string& stream, std::size_t skip, std::string& error) {
  std::vector<int> types;
  std::size_t at = skip;
  while (at < stream.size()) {
    if (stream.size() - at < 5) {
      error = "a truncated record header";
      return types;
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(stream[at + k]); };
    if (byte(1) != 0x03) {
      error = "not a TLS record at byte " + std::to_string(at);
      return types;
    }
    types.push_back(byte(0));
    at += 5 + (static_cast<std::size_t>(byte(3)) << 8 | byte(4));
  }
  if (at != stream.size()) error = "a truncated record";
  return types;
}

// Where the clear part of one recorded direction ends: after the proxy's
// header (when proxied) and `packets` MySQL packets.
std::size_t ClearPart(const std::string& stream, bool proxied, int packets) {
  std::size_t at = proxied ? stream.find("\r\n\r\n") + 4 : 0;
  for (int i = 0; i < packets && at + 4 <= stream.size(); ++i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::size_t>(static_cast<unsigned char>(stream[at + k])); };
    at += 4 + (byte(0) | byte(1) << 8 | byte(2) << 16);
  }
  return at;
}

// Right after FLUSH PRIVILEGES the server must be sent the password itself:
// inside TLS it goes as it is, never RSA-encrypted. A pinned RSA key of
// another server proves it: used, it would end in 1045 (as
// PinnedKeyOfAnotherServerIsRefused shows). Then the fast authentication.
// On the wire: the greeting and the SSLRequest in the clear, then nothing
// but TLS records, the password in none of it.
TEST_F(Mysql9Session, FullAuthenticationInsideTls) {
  VELMOR_SKIP_WITHOUT_TLS();
  for (const Route route : {Route::direct, Route::tinyproxy, Route::squid}) {
    SCOPED_TRACE(Name(route));
    ASSERT_EQ(mysql9::FlushPrivileges(), "");
    for (const char* round : {"full", "fast"}) {
      SCOPED_TRACE(round);
      RecordingRelay relay(FirstHop(route));
      test::SessionRequest o = OverTls(ThroughRelay(route, relay));
      o.options.serverPublicKeyPem = velmor::testing::kFixtureRsaPublicPem;
      ConnectFailure failure;
      auto session = test::OpenSession(o, failure);
      ASSERT_NE(session, nullptr) << failure.clientMessage;
      session->Quit();
      ASSERT_TRUE(relay.WaitUntilClosed());
      const bool proxied = route != Route::direct;
      const std::string fromClient = relay.FromClient();
      ExpectNoSecret(fromClient);
      // Protocol::SSLRequest: 32 bytes, sequence 1, CLIENT_SSL set.
      const std::size_t start = ClearPart(fromClient, proxied, 0);
      ASSERT_GE(fromClient.size(), start + 36);
      EXPECT_EQ(fromClient.substr(start, 4), std::string("\x20\x00\x00\x01", 4));
      EXPECT_NE(static_cast<unsigned char>(fromClient[start + 5]) & 0x08, 0) << "no CLIENT_SSL";
      std::string error;
      const std::vector<int> client = RecordTypes(fromClient, start + 36, error);
      EXPECT_EQ(error, "") << "from the client";
      ASSERT_FALSE(client.empty());
      EXPECT_EQ(client.front(), 0x16) << "the ClientHello";
      const std::string fromServer = relay.FromServer();
      const std::vector<int> server = RecordTypes(fromServer, ClearPart(fromServer, proxied, 1), error);
      EXPECT_EQ(error, "") << "from the server";
      EXPECT_FALSE(server.empty());
    }
  }
}

// Inside TLS the server's refusals are what they are in the clear, and the
// server that refuses clear logins (3159, see RefusalsAreNamed) takes one
// over TLS.
TEST_F(Mysql9Session, TlsRefusalsAreNamed) {
  VELMOR_SKIP_WITHOUT_TLS();
  test::SessionRequest wrongPassword = OverTls(Request(Route::direct, mysql9::kSecurePort));
  wrongPassword.settings.password = FromUtf8(kWrongPassword);
  ConnectFailure failure;
  EXPECT_EQ(test::OpenSession(wrongPassword, failure), nullptr);
  EXPECT_EQ(failure.stage, Stage::login) << failure.clientMessage;
  EXPECT_EQ(failure.serverErrorCode, 1045) << failure.clientMessage;
  ExpectNoSecret(failure.clientMessage + failure.serverMessage);

  test::SessionRequest secure = OverTls(Request(Route::tinyproxy, mysql9::kSecurePort));
  auto session = test::OpenSession(secure, failure);
  ASSERT_NE(session, nullptr) << failure.clientMessage;
  session->Quit();
}

// An account the server does not have, over TLS: whichever method MySQL 9
// plays for the name (see UnknownAccountIsRefused), sha256_password
// included, the password goes inside TLS and the end is 1045.
TEST_F(Mysql9Session, UnknownAccountIsRefusedOverTls) {
  VELMOR_SKIP_WITHOUT_TLS();
  for (const char16_t* name : {u"velmor_nobody", u"velmor_nobody_2", u"velmor_nobody_3", u"velmor_nobody_4",
                               u"velmor_nobody_5", u"velmor_nobody_6"}) {
    SCOPED_TRACE(ToUtf8(name));
    test::SessionRequest o = OverTls(Request(Route::direct));
    o.settings.username = name;
    ConnectFailure failure;
    EXPECT_EQ(test::OpenSession(o, failure), nullptr);
    EXPECT_EQ(failure.stage, Stage::login) << failure.clientMessage;
    EXPECT_EQ(failure.serverErrorCode, 1045) << failure.clientMessage;
    ExpectNoSecret(failure.clientMessage + failure.serverMessage);
  }
}

// A certificate the client does not trust (here: checked against the
// system's store, which has no test CA) ends the attempt right after the
// handshake with the certificate in the failure, and nothing of the login
// is sent: on TLS 1.2 the client's records after the handshake are its
// alert (close_notify) only, no application data.
TEST_F(Mysql9Session, UntrustedCertificateSendsNoLogin) {
  VELMOR_SKIP_WITHOUT_TLS();
  RecordingRelay relay(mysql9::kSecurePort);
  test::SessionRequest o = OverTls(ThroughRelay(Route::direct, relay));
  o.settings.port = relay.Port();
  o.options.serverCaPem.clear();
  ConnectFailure failure;
  EXPECT_EQ(test::OpenSession(o, failure), nullptr);
  EXPECT_EQ(failure.stage, Stage::tls_handshake) << failure.clientMessage;
  EXPECT_EQ(failure.cause, Cause::certificate_rejected) << failure.clientMessage;
  ASSERT_TRUE(failure.tls.has_value());
  EXPECT_EQ(failure.tls->verdict, tls::Verdict::untrusted_issuer) << failure.tls->verdictText;
  EXPECT_FALSE(failure.tls->pinnedCa);
  EXPECT_EQ(failure.tls->certificate.issuer, "CN=VelmorCheck test CA");
  EXPECT_NE(failure.clientMessage.find("CN=VelmorCheck test CA"), std::string::npos) << failure.clientMessage;
  ASSERT_TRUE(relay.WaitUntilClosed());
  std::string error;
  const std::vector<int> client = RecordTypes(relay.FromClient(), 36, error);
  EXPECT_EQ(error, "");
  for (const int type : client) EXPECT_NE(type, 0x17) << "application data after an untrusted handshake";
  EXPECT_EQ(client.back(), 0x15) << "close_notify";
}

}  // namespace
}  // namespace velmor::db::net
