#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/net/Session.h"
#include "tests/integration/faults/FirstClient.h"
#include "tests/support/SessionRequest.h"
#include "tests/unit/net/MysqlBytes.h"
#include "tests/unit/net/ScriptedPeer.h"

namespace velmor::db::net {
namespace {

using namespace std::chrono_literals;
using test::kComQuit;
using test::kGreeting;
using test::kLoginOk;
using test::PeerAction;
using test::ScriptedPeer;
using Clock = std::chrono::steady_clock;

// Distinctive secrets: no message may ever contain them.
const std::u16string kDbPassword = u"Fq2-db-secret-Wm7";
const std::u16string kProxyPassword = u"Lr5-proxy-secret-Hd3";
const std::vector<std::string> kSecrets = {
    "Fq2-db-secret-Wm7", "Lr5-proxy-secret-Hd3",
    "dHVubmVsOkxyNS1wcm94eS1zZWNyZXQtSGQz",  // Base64 of tunnel:Lr5-proxy-secret-Hd3
};

constexpr TimeLimits kShort{2000ms, 400ms};

test::SessionRequest Direct(std::uint16_t port) {
  test::SessionRequest o;
  o.settings.server = u"127.0.0.1";
  o.settings.port = port;
  o.settings.username = u"zideroraz";
  o.settings.password = kDbPassword;
  o.settings.database = u"zideroraz_db";
  o.options.limits = kShort;
  return o;
}

test::SessionRequest ThroughProxy(std::uint16_t proxyPort, bool withUser) {
  test::SessionRequest o = Direct(3306);
  o.settings.server = u"db.example";  // only the proxy would look it up
  o.settings.proxy.hostName = u"127.0.0.1";
  o.settings.proxy.port = proxyPort;
  if (withUser) {
    o.settings.proxy.userName = u"tunnel";
    o.settings.proxy.password = kProxyPassword;
  }
  return o;
}

void ExpectNoSecret(const ConnectFailure& f) {
  for (const auto& secret : kSecrets) {
    EXPECT_EQ(f.clientMessage.find(secret), std::string::npos) << f.clientMessage;
    EXPECT_EQ(f.serverMessage.find(secret), std::string::npos);
    EXPECT_EQ(f.proxyStatusLine.find(secret), std::string::npos);
  }
}

struct FaultCase {
  const char* name;
  bool viaProxy;
  std::vector<PeerAction> script;
  Stage stage;
  Cause cause;
  std::string message;  // {port} is the peer's port; checked for containment
};

const std::string k200 = "HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy/1.11.1\r\n\r\n";
const std::string k407 =
    "HTTP/1.0 407 Proxy Authentication Required\r\nServer: tinyproxy/1.11.1\r\nContent-Type: text/html\r\n"
    "Proxy-Authenticate: Basic realm=\"Tinyproxy\"\r\nConnection: close\r\n\r\n<html></html>";

// A 200 whose header, empty line included, is exactly `length` bytes.
std::string ProxyHeaderOfLength(std::size_t length) {
  std::string head = "HTTP/1.1 200 OK\r\nX-Pad: ";
  head.append(length - head.size() - 4, 'p');
  return head + "\r\n\r\n";
}

const std::vector<FaultCase>& DirectFaults() {
  static const std::vector<FaultCase> cases = {
      {"silent server", false, {}, Stage::greeting, Cause::timed_out,
       "no answer from 127.0.0.1:{port} within 0.4 s (waiting for the server's greeting)"},
      {"close before the greeting", false, {PeerAction::Close()}, Stage::greeting, Cause::closed,
       "connection to 127.0.0.1:{port} closed while waiting for the server's greeting"},
      {"reset before the greeting", false, {PeerAction::Pause(50ms), PeerAction::Reset()}, Stage::greeting,
       Cause::closed, "closed while waiting for the server's greeting"},
      {"close mid-greeting", false, {PeerAction::Send(kGreeting.substr(0, 40)), PeerAction::Close()},
       Stage::greeting, Cause::closed, "closed while waiting for the server's greeting"},
      {"greeting cut, then silence", false, {PeerAction::Send(kGreeting.substr(0, 3))}, Stage::greeting,
       Cause::timed_out, "within 0.4 s (waiting for the server's greeting)"},
      {"greeting, then silence after the login", false, {PeerAction::Send(kGreeting), PeerAction::ReadPacket()},
       Stage::login, Cause::timed_out, "within 0.4 s (waiting for the server's answer to the login)"},
      {"greeting, then close after the login", false,
       {PeerAction::Send(kGreeting), PeerAction::ReadPacket(), PeerAction::Close()}, Stage::login, Cause::closed,
       "closed while waiting for the server's answer to the login"},
      {"login refused", false,
       {PeerAction::Send(kGreeting), PeerAction::ReadPacket(),
        PeerAction::Send(test::LoginErr(1045, "28000", "Access denied for user 'zideroraz'@'localhost'"))},
       Stage::login, Cause::server_error, ""},
      {"garbage instead of a greeting", false, {PeerAction::Send("garbage!garbage!garbage!")}, Stage::greeting,
       Cause::protocol_violation, ""},
      {"oversized packet", false, {PeerAction::Send(std::string("\xff\xff\xff\x00", 4) + "xxxx")},
       Stage::greeting, Cause::protocol_violation, ""},
  };
  return cases;
}

const std::vector<FaultCase>& ProxyFaults() {
  static const std::vector<FaultCase> cases = {
      {"silent proxy", true, {PeerAction::ReadUntil("\r\n\r\n")}, Stage::proxy_reply, Cause::timed_out,
       "no answer from 127.0.0.1:{port} within 0.4 s (waiting for the proxy's reply)"},
      {"proxy closes without a reply", true, {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Close()},
       Stage::proxy_reply, Cause::closed, "connection to proxy 127.0.0.1:{port} closed without a reply"},
      {"proxy closes mid-header", true,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send("HTTP/1.1 200 OK\r\nVia: 1.1"), PeerAction::Close()},
       Stage::proxy_reply, Cause::closed, "closed before the reply's header ended"},
      {"407", true, {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k407), PeerAction::Close()},
       Stage::proxy_reply, Cause::proxy_status, "proxy answered: HTTP/1.0 407 Proxy Authentication Required"},
      {"403 cut before its header ended", true,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send("HTTP/1.1 403 Forbidden\r\nX: y"), PeerAction::Close()},
       Stage::proxy_reply, Cause::proxy_status,
       "proxy answered: HTTP/1.1 403 Forbidden (then the connection closed before its header ended)"},
      {"502 then silence", true,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send("HTTP/1.1 502 Bad Gateway\r\n")}, Stage::proxy_reply,
       Cause::proxy_status, "proxy answered: HTTP/1.1 502 Bad Gateway (then nothing more within 0.4 s)"},
      {"junk instead of a status line", true,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send("\x05\x01\x00")}, Stage::proxy_reply,
       Cause::proxy_bad_reply, "proxy's reply is not HTTP"},
      {"header over 1020 bytes", true,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(ProxyHeaderOfLength(1021) + kGreeting)},
       Stage::proxy_reply, Cause::proxy_bad_reply, "proxy's reply header did not end within 1020 bytes"},
      {"200, then the tunnel closes", true,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k200), PeerAction::Close()}, Stage::greeting,
       Cause::closed,
       "connection to db.example:3306, through proxy 127.0.0.1:{port} closed while waiting for the server's "
       "greeting"},
      {"200, then silence in the tunnel", true, {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k200)},
       Stage::greeting, Cause::timed_out,
       "no answer from db.example:3306 within 0.4 s (waiting for the server's greeting, through proxy "
       "127.0.0.1:{port})"},
  };
  return cases;
}

void RunFaults(const std::vector<FaultCase>& cases) {
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ScriptedPeer peer(tc.script);
    const test::SessionRequest options = tc.viaProxy ? ThroughProxy(peer.Port(), true) : Direct(peer.Port());
    ConnectFailure failure;
    const auto start = Clock::now();
    const auto session = OpenSession(options, failure);
    const auto took = Clock::now() - start;
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(failure.stage, tc.stage) << failure.clientMessage;
    EXPECT_EQ(failure.cause, tc.cause) << failure.clientMessage;
    std::string message = tc.message;
    for (std::size_t at; (at = message.find("{port}")) != std::string::npos;) {
      message.replace(at, 6, std::to_string(peer.Port()));
    }
    EXPECT_NE(failure.clientMessage.find(message), std::string::npos) << failure.clientMessage;
    ExpectNoSecret(failure);
    // Every fault ends within one read limit of its last byte: nothing waits
    // twice, nothing hangs.
    EXPECT_LT(took, kShort.read * 2 + 1s);
  }
}

TEST(SessionFaults, DirectTable) { RunFaults(DirectFaults()); }

// One byte every 200 ms: each read is answered ten times faster than its
// 2-s limit, so however busy the machine only the limit on the whole attempt
// can end it, and it does so at its time, naming the step it was in. The
// drips would last 8 s and more, so an attempt the deadline did not end
// shows. Without that limit, or with one longer than what the peer does, the
// read limit decides as before.
TEST(SessionFaults, DeadlineEndsADrippingPeer) {
  const auto drip = [](const std::string& bytes, std::vector<PeerAction> script) {
    for (const char c : bytes) {
      script.push_back(PeerAction::Send(std::string(1, c)));
      script.push_back(PeerAction::Pause(200ms));
    }
    return script;
  };
  struct Case {
    const char* name;
    bool viaProxy;
    std::vector<PeerAction> script;
    std::chrono::milliseconds read;
    std::chrono::milliseconds deadline;
    Stage stage;
    Cause cause;
    std::string message;
  };
  const Case cases[] = {
      {"the greeting", false, drip(kGreeting, {}), 2000ms, 2500ms, Stage::greeting, Cause::deadline,
       "the attempt did not finish within 2.5 s (while waiting for the server's greeting)"},
      {"the proxy's reply", true, drip("HTTP/1.1 200 Connection established\r\n\r\n", {PeerAction::ReadUntil("\r\n\r\n")}),
       2000ms, 2500ms, Stage::proxy_reply, Cause::deadline,
       "the attempt did not finish within 2.5 s (while waiting for the reply of proxy 127.0.0.1:{port})"},
      {"silence: the read limit comes first", false, {}, 400ms, 5000ms, Stage::greeting, Cause::timed_out,
       "no answer from 127.0.0.1:{port} within 0.4 s"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ScriptedPeer peer(tc.script);
    test::SessionRequest request = tc.viaProxy ? ThroughProxy(peer.Port(), true) : Direct(peer.Port());
    request.options.limits.read = tc.read;
    request.options.limits.attempt = tc.deadline;
    ConnectFailure failure;
    const auto start = Clock::now();
    EXPECT_EQ(OpenSession(request, failure), nullptr);
    const auto took = Clock::now() - start;
    EXPECT_EQ(failure.stage, tc.stage) << failure.clientMessage;
    EXPECT_EQ(failure.cause, tc.cause) << failure.clientMessage;
    std::string message = tc.message;
    if (const auto at = message.find("{port}"); at != std::string::npos) {
      message.replace(at, 6, std::to_string(peer.Port()));
    }
    EXPECT_NE(failure.clientMessage.find(message), std::string::npos) << failure.clientMessage;
    ExpectNoSecret(failure);
    if (tc.cause == Cause::deadline) {
      EXPECT_GE(took, tc.deadline - 20ms);
      EXPECT_LT(took, tc.deadline + 3s);
    }
  }
}

TEST(SessionFaults, ProxyTable) { RunFaults(ProxyFaults()); }

TEST(SessionFaults, LoginRefusalCarriesTheServersError) {
  ScriptedPeer peer({PeerAction::Send(kGreeting), PeerAction::ReadPacket(),
                     PeerAction::Send(test::LoginErr(1045, "28000", "Access denied for user 'zideroraz'@'x'"))});
  ConnectFailure failure;
  EXPECT_EQ(OpenSession(Direct(peer.Port()), failure), nullptr);
  EXPECT_EQ(failure.stage, Stage::login);
  EXPECT_EQ(failure.cause, Cause::server_error);
  EXPECT_EQ(failure.serverErrorCode, 1045);
  EXPECT_EQ(failure.sqlState, "28000");
  EXPECT_EQ(failure.serverMessage, "Access denied for user 'zideroraz'@'x'");
  EXPECT_EQ(failure.peer, "127.0.0.1:" + std::to_string(peer.Port()));
}

// A proxy (or whatever answers in its place) that echoes what it was sent:
// its words reach the message, the credentials must not.
TEST(SessionFaults, EchoedCredentialsStayOutOfEveryText) {
  const std::string password = "Lr5-proxy-secret-Hd3";
  const std::string token = "dHVubmVsOkxyNS1wcm94eS1zZWNyZXQtSGQz";
  const std::string dbPassword = "Fq2-db-secret-Wm7";
  struct EchoCase {
    const char* name;
    std::string reply;
    std::string message;  // contained in the message, secrets replaced
  };
  const EchoCase cases[] = {
      {"407 whose reason phrase has the password", "HTTP/1.1 407 wrong password " + password + "\r\n\r\n",
       "proxy answered: HTTP/1.1 407 wrong password ***"},
      {"407 whose reason phrase has the Basic token", "HTTP/1.1 407 Basic " + token + " refused\r\n\r\n",
       "proxy answered: HTTP/1.1 407 Basic *** refused"},
      {"junk that starts with the password", password + " is not welcome here\r\n",
       "proxy's reply is not HTTP: \"*** is not welcome here"},
      {"a reply with the database password", "HTTP/1.1 403 " + dbPassword + "\r\n\r\n",
       "proxy answered: HTTP/1.1 403 ***"},
      {"header over 1020 bytes full of the token", "HTTP/1.1 502 " + token + "\r\nX: " + std::string(1100, 'x'),
       "proxy answered: HTTP/1.1 502 *** (its header did not end within 1020 bytes)"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ScriptedPeer peer({PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(tc.reply), PeerAction::Close()});
    ConnectFailure failure;
    EXPECT_EQ(OpenSession(ThroughProxy(peer.Port(), true), failure), nullptr);
    EXPECT_NE(failure.clientMessage.find(tc.message), std::string::npos) << failure.clientMessage;
    ExpectNoSecret(failure);
  }
}

TEST(SessionFaults, ProxyRefusalKeepsStatusLineAndSchemes) {
  ScriptedPeer peer({PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k407), PeerAction::Close()});
  ConnectFailure failure;
  EXPECT_EQ(OpenSession(ThroughProxy(peer.Port(), false), failure), nullptr);
  EXPECT_EQ(failure.proxyStatusLine, "HTTP/1.0 407 Proxy Authentication Required");
  EXPECT_EQ(failure.proxyAuthSchemes, std::vector<std::string>{"Basic"});
  EXPECT_EQ(failure.peer, "127.0.0.1:" + std::to_string(peer.Port()));
  EXPECT_EQ(peer.Received(), "CONNECT db.example:3306 HTTP/1.0\r\n\r\n");
}

struct SettingsCase {
  const char* name;
  std::int32_t port;
  std::u16string proxyHost;
  std::int32_t proxyPort;
  Stage stage;
  std::string message;
};

TEST(SessionFaults, SettingsRefusedBeforeAnyIo) {
  const SettingsCase cases[] = {
      {"server port above 65535", 65536, u"", 0, Stage::settings, "server port 65536 is outside 0..65535"},
      {"negative server port", -1, u"", 0, Stage::settings, "server port -1 is outside 0..65535"},
      {"proxy port above 65535", 3306, u"127.0.0.1", 70000, Stage::settings,
       "proxy port 70000 is outside 0..65535"},
      {"negative proxy port", 3306, u"127.0.0.1", -8080, Stage::settings, "proxy port -8080 is outside 0..65535"},
      {"proxy port 0", 3306, u"127.0.0.1", 0, Stage::tcp_connect,
       "connection to 127.0.0.1:0 failed: port 0 cannot be connected to"},
      {"server port 0, direct", 0, u"", 0, Stage::tcp_connect,
       "connection to 127.0.0.1:0 failed: port 0 cannot be connected to"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    test::SessionRequest o = Direct(static_cast<std::uint16_t>(3306));
    o.settings.port = tc.port;
    o.settings.proxy.hostName = tc.proxyHost;
    o.settings.proxy.port = tc.proxyPort;
    ConnectFailure failure;
    EXPECT_EQ(OpenSession(o, failure), nullptr);
    EXPECT_EQ(failure.stage, tc.stage);
    EXPECT_EQ(failure.clientMessage, tc.message);
  }
}

TEST(SessionFaults, ServerHostTheRequestLineCannotCarryFailsBeforeConnecting) {
  ScriptedPeer proxy({PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k200)});
  test::SessionRequest o = ThroughProxy(proxy.Port(), true);
  o.settings.server = u"db.example\r\nX-Forged: 1";
  ConnectFailure failure;
  EXPECT_EQ(OpenSession(o, failure), nullptr);
  EXPECT_EQ(failure.stage, Stage::proxy_request);
  EXPECT_NE(failure.clientMessage.find("cannot carry"), std::string::npos) << failure.clientMessage;
  ExpectNoSecret(failure);
  // Had it connected, its connection would be queued ahead of the marker's,
  // and the proxy, which serves its first client only, would record that one.
  ASSERT_TRUE(test::SendFirstClientMarker(proxy.Port()));
  EXPECT_EQ(proxy.Received(), test::kFirstClientMarker) << "the proxy was connected to";
}

TEST(SessionFaults, NobodyListening) {
  const std::uint16_t port = test::peer::UnusedLoopbackPort();
  ConnectFailure failure;
  EXPECT_EQ(OpenSession(Direct(port), failure), nullptr);
  EXPECT_EQ(failure.stage, Stage::tcp_connect);
  EXPECT_EQ(failure.cause, Cause::refused);
  EXPECT_EQ(failure.clientMessage, "connection to 127.0.0.1:" + std::to_string(port) + " refused");
  EXPECT_NE(failure.osError, 0);

  // The same for a proxy that is down: the proxy is the first host.
  ConnectFailure viaProxy;
  EXPECT_EQ(OpenSession(ThroughProxy(port, true), viaProxy), nullptr);
  EXPECT_EQ(viaProxy.stage, Stage::tcp_connect);
  EXPECT_EQ(viaProxy.cause, Cause::refused);
  EXPECT_EQ(viaProxy.peer, "127.0.0.1:" + std::to_string(port));
}

// The login succeeds against these peers: they play a whole exchange.
class SessionSuccess : public ::testing::Test {
 protected:
  static std::vector<PeerAction> Login(std::vector<PeerAction> before = {}) {
    before.push_back(PeerAction::Send(kGreeting));
    before.push_back(PeerAction::ReadPacket());
    before.push_back(PeerAction::Send(kLoginOk));
    return before;
  }
};

TEST_F(SessionSuccess, DirectLoginThenQuitSendsComQuit) {
  ScriptedPeer peer(Login());
  ConnectFailure failure;
  auto session = OpenSession(Direct(peer.Port()), failure);
  ASSERT_NE(session, nullptr) << failure.clientMessage;
  session->Quit();
  EXPECT_FALSE(session->IsOpen());
  const std::string received = peer.Received();
  ASSERT_GE(received.size(), kComQuit.size());
  EXPECT_EQ(received.substr(received.size() - kComQuit.size()), kComQuit);
}

TEST_F(SessionSuccess, ProxyTable) {
  struct ProxyCase {
    const char* name;
    bool withUser;
    std::vector<PeerAction> proxySide;  // before the login
    std::string request;
  };
  const std::string greetingHalf = kGreeting.substr(0, 50);
  const ProxyCase cases[] = {
      {"200 and greeting in one write", false,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k200 + kGreeting), PeerAction::ReadPacket(),
        PeerAction::Send(kLoginOk)},
       "CONNECT db.example:3306 HTTP/1.0\r\n\r\n"},
      {"200 with half the greeting, the rest later", false,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k200 + greetingHalf), PeerAction::Pause(100ms),
        PeerAction::Send(kGreeting.substr(50)), PeerAction::ReadPacket(), PeerAction::Send(kLoginOk)},
       "CONNECT db.example:3306 HTTP/1.0\r\n\r\n"},
      {"200 byte by byte", false,
       [&] {
         std::vector<PeerAction> s{PeerAction::ReadUntil("\r\n\r\n")};
         for (char c : k200) s.push_back(PeerAction::Send(std::string(1, c)));
         s.push_back(PeerAction::Send(kGreeting));
         s.push_back(PeerAction::ReadPacket());
         s.push_back(PeerAction::Send(kLoginOk));
         return s;
       }(),
       "CONNECT db.example:3306 HTTP/1.0\r\n\r\n"},
      {"200 with Content-Length and Transfer-Encoding, both ignored", false,
       {PeerAction::ReadUntil("\r\n\r\n"),
        PeerAction::Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + kGreeting),
        PeerAction::ReadPacket(), PeerAction::Send(kLoginOk)},
       "CONNECT db.example:3306 HTTP/1.0\r\n\r\n"},
      {"header of exactly 1020 bytes", false,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(ProxyHeaderOfLength(1020) + kGreeting),
        PeerAction::ReadPacket(), PeerAction::Send(kLoginOk)},
       "CONNECT db.example:3306 HTTP/1.0\r\n\r\n"},
      {"Basic credentials on the first request", true,
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k200 + kGreeting), PeerAction::ReadPacket(),
        PeerAction::Send(kLoginOk)},
       "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic dHVubmVsOkxyNS1wcm94eS1zZWNyZXQtSGQz\r\n\r\n"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ScriptedPeer peer(tc.proxySide);
    ConnectFailure failure;
    auto session = OpenSession(ThroughProxy(peer.Port(), tc.withUser), failure);
    ASSERT_NE(session, nullptr) << failure.clientMessage;
    session.reset();
    const std::string received = peer.Received();
    EXPECT_EQ(received.substr(0, tc.request.size()), tc.request);
  }
}

TEST_F(SessionSuccess, BlankProxyHostGoesDirect) {
  ScriptedPeer peer(Login());
  test::SessionRequest o = Direct(peer.Port());
  o.settings.proxy.hostName = u" \t ";
  o.settings.proxy.port = 1;  // would fail if it were used
  o.settings.proxy.userName = u"tunnel";
  ConnectFailure failure;
  auto session = OpenSession(o, failure);
  ASSERT_NE(session, nullptr) << failure.clientMessage;
  session->Quit();
  EXPECT_EQ(peer.Received().find("CONNECT"), std::string::npos);
}

TEST_F(SessionSuccess, QuitNeverWaitsForTheServer) {
  struct QuitCase {
    const char* name;
    std::vector<PeerAction> after;
  };
  const QuitCase cases[] = {
      {"server answers COM_QUIT with ERR",
       {PeerAction::ReadPacket(), PeerAction::Send(test::LoginErr(1047, "08S01", "Unknown command"))}},
      {"server closes at once", {PeerAction::Close()}},
      {"server stays silent", {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<PeerAction> script = Login();
    script.insert(script.end(), tc.after.begin(), tc.after.end());
    ScriptedPeer peer(script);
    test::SessionRequest o = Direct(peer.Port());
    o.options.limits.read = 5s;  // Quit must not use it up
    ConnectFailure failure;
    auto session = OpenSession(o, failure);
    ASSERT_NE(session, nullptr) << failure.clientMessage;
    const auto start = Clock::now();
    session->Quit();
    EXPECT_LT(Clock::now() - start, 2s);
  }
}

TEST_F(SessionSuccess, StepsAreReportedInOrderWithoutSecrets) {
  ScriptedPeer peer({PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send(k200 + kGreeting),
                     PeerAction::ReadPacket(), PeerAction::Send(kLoginOk)});
  test::SessionRequest o = ThroughProxy(peer.Port(), true);
  std::vector<StepEvent> events;
  o.options.onStep = [&](const StepEvent& e) { events.push_back(e); };
  ConnectFailure failure;
  auto session = OpenSession(o, failure);
  ASSERT_NE(session, nullptr) << failure.clientMessage;
  std::vector<Stage> stages;
  for (const auto& e : events) {
    stages.push_back(e.stage);
    for (const auto& secret : kSecrets) EXPECT_EQ(e.detail.find(secret), std::string::npos) << e.detail;
  }
  const std::vector<Stage> expected = {Stage::name_lookup, Stage::tcp_connect, Stage::proxy_request,
                                       Stage::proxy_reply, Stage::greeting, Stage::login};
  ASSERT_EQ(stages, expected);
  EXPECT_EQ(events[0].detail, "127.0.0.1 is 127.0.0.1");
  EXPECT_EQ(events[3].detail, "HTTP/1.0 200 Connection established");
  EXPECT_NE(events[4].detail.find("5.5.5-10.11.19-MariaDB-0+deb12u1"), std::string::npos);
  EXPECT_NE(events[4].detail.find("mysql_native_password"), std::string::npos);
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].elapsed, events[i - 1].elapsed);
}

}  // namespace
}  // namespace velmor::db::net

namespace velmor::db::net {
namespace {

// One packet as a server sends it.
std::string ServerPacket(std::uint8_t seq, const std::string& payload) {
  std::string p;
  p.push_back(static_cast<char>(payload.size() & 0xFF));
  p.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
  p.push_back(static_cast<char>(payload.size() >> 16));
  p.push_back(static_cast<char>(seq));
  return p + payload;
}

// ERR_Packet payload with its SQL state.
std::string ErrPayload(std::uint16_t code, const std::string& state, const std::string& text) {
  std::string p = "\xff";
  p.push_back(static_cast<char>(code & 0xFF));
  p.push_back(static_cast<char>(code >> 8));
  return p + "#" + state + text;
}

// What happens on the logged-in session when the check asks for a transfer
// or a hold: a server (or what stands in its way) that closes, resets,
// stalls or speaks unasked; each failure names its stage, its cause and the
// figure an administrator needs (the bytes reached, when the idle cut came).
TEST(SessionAfterLogin, FaultsOfTheTransferAndTheHold) {
  struct Case {
    const char* name;
    std::uint64_t transfer;
    std::optional<std::chrono::milliseconds> hold;
    std::vector<PeerAction> after;  // the server's side after the login's OK
    Cause cause;
    std::string message;            // {port} is the peer's port
    std::uint64_t reached = 0;
    std::uint16_t serverError = 0;
    std::chrono::milliseconds idleFrom{0}, idleTo{0};  // when the cut was seen
  };
  // The answer's first bytes: column count 1, then a column definition cut short.
  const std::string partial = ServerPacket(1, std::string("\x01", 1)) + std::string("\x20\x00\x00\x02\x03" "def", 8);
  // MySQL's farewell when wait_timeout ends a session (ER_CLIENT_INTERACTION_TIMEOUT).
  const std::string err4031 = ServerPacket(0, ErrPayload(4031, "HY000", "The client was disconnected"));
  const std::string refused = ServerPacket(1, ErrPayload(3636, "HY000", "Recursive query aborted"));
  // clang-format off
  const Case cases[] = {
      {"closed in the middle of the transfer", 65536, {}, {PeerAction::ReadPacket(), PeerAction::Send(partial),
       PeerAction::Close()}, Cause::closed,
       "connection to 127.0.0.1:{port} closed after 13 bytes of the result", 13},
      {"reset in the middle of the transfer", 65536, {}, {PeerAction::ReadPacket(), PeerAction::Send(partial),
       PeerAction::Pause(50ms), PeerAction::Reset()}, Cause::closed, "after 13 bytes of the result", 13},
      {"stalled with the connection open", 65536, {}, {PeerAction::ReadPacket(), PeerAction::Send(partial)},
       Cause::timed_out,
       "the transfer from 127.0.0.1:{port} stalled after 13 bytes of the result: nothing more within 0.4 s, the "
       "connection still open", 13},
      {"the query refused", 65536, {}, {PeerAction::ReadPacket(),
       PeerAction::Send(refused)}, Cause::server_error, "refused the transfer's query: error 3636", refused.size(), 3636},
      {"closed while idle", 0, 2000ms, {PeerAction::Pause(200ms), PeerAction::Close()}, Cause::closed,
       "the idle session to 127.0.0.1:{port} was closed after", 0, 0, 150ms, 1500ms},
      {"the server's farewell, then the close", 0, 2000ms, {PeerAction::Pause(200ms), PeerAction::Send(err4031),
       PeerAction::Close()}, Cause::closed, "(the server said error 4031)", 0, 4031, 150ms, 1500ms},
      {"bytes unasked while idle", 0, 500ms, {PeerAction::Pause(100ms), PeerAction::Send("xyz")},
       Cause::protocol_violation, "the server sent 3 bytes unasked while the session was idle", 0, 0, 450ms, 1500ms},
      {"the ping unanswered", 0, 200ms, {PeerAction::ReadPacket()}, Cause::timed_out,
       "no answer to COM_PING from 127.0.0.1:{port} within 0.4 s", 0, 0, 150ms, 1000ms},
      {"the ping refused", 0, 0ms, {PeerAction::ReadPacket(),
       PeerAction::Send(ServerPacket(1, ErrPayload(1927, "70100", "Connection was killed")))},
       Cause::server_error, "the server answered COM_PING with error 1927", 0, 1927},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<PeerAction> script = {PeerAction::Send(kGreeting), PeerAction::ReadPacket(),
                                      PeerAction::Send(kLoginOk)};
    script.insert(script.end(), tc.after.begin(), tc.after.end());
    ScriptedPeer peer(script);
    test::SessionRequest request = Direct(peer.Port());
    request.options.afterLogin = {tc.transfer, tc.hold};
    std::vector<Stage> reported;
    request.options.onStep = [&reported](const StepEvent& e) { reported.push_back(e.stage); };
    ConnectFailure failure;
    const auto start = Clock::now();
    EXPECT_EQ(OpenSession(request, failure), nullptr);
    EXPECT_LT(Clock::now() - start, 2 * kShort.read + (tc.hold ? *tc.hold : 0ms) + 1s);
    EXPECT_EQ(failure.stage, tc.transfer > 0 ? Stage::transfer : Stage::hold) << failure.clientMessage;
    EXPECT_EQ(failure.cause, tc.cause) << failure.clientMessage;
    std::string message = tc.message;
    if (const auto at = message.find("{port}"); at != std::string::npos) {
      message.replace(at, 6, std::to_string(peer.Port()));
    }
    EXPECT_NE(failure.clientMessage.find(message), std::string::npos) << failure.clientMessage;
    // A reset says so where the system tells it from a close (Wine's recv
    // reports both as a close).
    if (failure.cause == Cause::closed) {
      EXPECT_NE(failure.clientMessage.find(failure.osError != 0 ? " reset " : " closed "), std::string::npos)
          << failure.clientMessage;
    }
    EXPECT_EQ(failure.transferredBytes, tc.reached);
    EXPECT_EQ(failure.serverErrorCode, tc.serverError);
    if (tc.idleTo.count() > 0) {
      EXPECT_GE(failure.idleFor, tc.idleFrom);
      EXPECT_LT(failure.idleFor, tc.idleTo);
    }
    EXPECT_EQ(reported.back(), Stage::login);  // the failed stage is not reported as done
    ExpectNoSecret(failure);
  }
}

// The deadline of the whole attempt covers the idle time too.
TEST(SessionAfterLogin, TheDeadlineEndsAHold) {
  ScriptedPeer peer({PeerAction::Send(kGreeting), PeerAction::ReadPacket(), PeerAction::Send(kLoginOk)});
  test::SessionRequest request = Direct(peer.Port());
  request.options.limits.attempt = 600ms;
  request.options.afterLogin.hold = 5000ms;
  ConnectFailure failure;
  const auto start = Clock::now();
  EXPECT_EQ(OpenSession(request, failure), nullptr);
  EXPECT_LT(Clock::now() - start, 2000ms);
  EXPECT_EQ(failure.stage, Stage::hold);
  EXPECT_EQ(failure.cause, Cause::deadline);
  EXPECT_NE(failure.clientMessage.find("the attempt did not finish within 0.6 s (while waiting for the end of the "
                                       "idle time"),
            std::string::npos)
      << failure.clientMessage;
}

// A transfer that trickles in, each read answered well within its limit,
// is ended by the deadline of the whole attempt, with the bytes so far.
TEST(SessionAfterLogin, TheDeadlineEndsATricklingTransfer) {
  std::vector<PeerAction> script = {PeerAction::Send(kGreeting), PeerAction::ReadPacket(), PeerAction::Send(kLoginOk),
                                    PeerAction::ReadPacket()};
  // One column, its definition, EOF, then a row of 64 KiB whose text drips.
  const std::string column("\x03" "def" "\x00\x00\x00\x01r\x00\x0c\x21\x00\x00\x00\x04\x00\xfd\x00\x00\x1f\x00\x00", 23);
  const std::string eof("\xfe\x00\x00\x02\x00", 5);
  const std::string metadata = ServerPacket(1, std::string("\x01", 1)) + ServerPacket(2, column) + ServerPacket(3, eof) +
                               std::string("\x04\x00\x01\x04\xfd\x00\x00\x01", 8);
  script.push_back(PeerAction::Send(metadata));
  for (int i = 0; i < 40; ++i) {
    script.push_back(PeerAction::Pause(100ms));
    script.push_back(PeerAction::Send("x"));
  }
  ScriptedPeer peer(script);
  test::SessionRequest request = Direct(peer.Port());
  request.options.limits.attempt = 800ms;
  request.options.afterLogin.transferBytes = 64 * 1024;
  ConnectFailure failure;
  const auto start = Clock::now();
  EXPECT_EQ(OpenSession(request, failure), nullptr);
  EXPECT_LT(Clock::now() - start, 2500ms);
  EXPECT_EQ(failure.stage, Stage::transfer);
  EXPECT_EQ(failure.cause, Cause::deadline);
  EXPECT_GE(failure.transferredBytes, metadata.size());
  EXPECT_LT(failure.transferredBytes, metadata.size() + 40u);
  EXPECT_NE(failure.clientMessage.find("the attempt did not finish within 0.8 s (while waiting for the transfer's "
                                       "result, " +
                                       std::to_string(failure.transferredBytes) + " bytes of it received)"),
            std::string::npos)
      << failure.clientMessage;
}

// A hold that the session survives: the ping goes out after the idle time,
// its OK comes, the step is reported with the time, then the quit.
TEST(SessionAfterLogin, AHoldThatSurvivesIsReported) {
  ScriptedPeer peer({PeerAction::Send(kGreeting), PeerAction::ReadPacket(), PeerAction::Send(kLoginOk),
                     PeerAction::ReadBytes(5),
                     PeerAction::Send(ServerPacket(1, std::string("\x00\x00\x00\x02\x00\x00\x00", 7)))});
  test::SessionRequest request = Direct(peer.Port());
  request.options.afterLogin.hold = 300ms;
  std::vector<StepEvent> reported;
  request.options.onStep = [&reported](const StepEvent& e) { reported.push_back(e); };
  ConnectFailure failure;
  auto session = OpenSession(request, failure);
  ASSERT_NE(session, nullptr) << failure.clientMessage;
  ASSERT_EQ(reported.back().stage, Stage::hold);
  EXPECT_GE(reported.back().idle, 300ms);
  EXPECT_LT(reported.back().idle, 1500ms);
  session->Quit();
  // COM_PING (sequence id 0, 0x0E), then COM_QUIT.
  EXPECT_TRUE(peer.Received().ends_with(std::string("\x01\x00\x00\x00\x0e", 5) + kComQuit));
}

}  // namespace
}  // namespace velmor::db::net
