/*
 * Opens real database sessions against a MariaDB server and tinyproxy on loopback. Successful
 * routes must log in and close, and each failing route must report its stage, cause, server code
 * and a client message that quotes no password. Direct() builds a request from the loopback build
 * settings, and Via() puts proxy settings on top of it. Each test copies and changes these
 * requests into a table of cases, and runs the table under SCOPED_TRACE so a failing row is named.
 * Name-lookup cases run only when lookups are isolated, and TLS cases only when a TLS client and
 * the test CA file are present.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/BuildSettings.h"
#include "dbclient/net/Session.h"
#include "dbclient/tls/TlsClient.h"
#include "tests/support/SessionRequest.h"
#include "tests/integration/PeerSettings.h"
#include "tests/unit/net/PeerSocket.h"

// The session against Debian's MariaDB and tinyproxy, started on loopback
// by the velmor_peers fixture (peers/peers.sh). The account is the loopback
// test build's (velmor_settings_loopback).
namespace velmor::db::net {
namespace {

using namespace std::chrono_literals;

// Every request reads the same build settings, so the server, port and account always match the
// loopback build the fixture was started for.
const BuildSettings& Loopback() { return GetBuildSettings(); }

// Fills only the server, port, account and database from the build settings; every other request
// field keeps its default.
test::SessionRequest Direct() {
  test::SessionRequest o;
  o.settings.server = Text(Loopback().serverHost);
  o.settings.port = Loopback().serverPort;
  o.settings.username = Text(Loopback().dbUser);
  o.settings.password = Text(Loopback().dbPassword);
  o.settings.database = Text(Loopback().dbName);
  return o;  // the program's own 15-s limits
}

test::SessionRequest Via(std::uint16_t proxyPort, bool withCredentials) {
  test::SessionRequest o = Direct();
  o.settings.proxy.hostName = u"127.0.0.1";
  o.settings.proxy.port = proxyPort;
  if (withCredentials) {
    o.settings.proxy.userName = test::kProxyUser;
    o.settings.proxy.password = test::kProxyPassword;
  }
  return o;
}

// No password, nor the proxy's Basic credentials, in anything we report.
void ExpectNoSecret(const ConnectFailure& f) {
  // Besides the configured passwords, the list holds the two wrong passwords typed in the failure
  // cases, so a message that echoes whatever was entered is caught too.
  const std::vector<std::string> secrets = {ToUtf8(Loopback().dbPassword), ToUtf8(test::kProxyPassword),
                                            ToUtf8(test::kEd25519Password), "Wrong-Kx8-pass", "Wrong-Pz5-proxy"};
  for (const auto& s : secrets) {
    // npos from find means the secret does not occur in that text; both the client and the server
    // message are searched.
    EXPECT_EQ(f.clientMessage.find(s), std::string::npos) << f.clientMessage;
    EXPECT_EQ(f.serverMessage.find(s), std::string::npos) << f.serverMessage;
  }
}

// One row of the success table: a readable name for SCOPED_TRACE and the request to open.
struct SuccessCase {
  const char* name;
  test::SessionRequest options;
};

TEST(RealPeers, LoginSucceeds) {
  test::SessionRequest byAddress = Direct();
  byAddress.settings.server = u"127.0.0.1";
  // The same open-proxy route as the plain case, but the proxy is given by name, so it has to be
  // resolved first.
  test::SessionRequest proxyByName = Via(test::kOpenProxyPort, false);
  proxyByName.settings.proxy.hostName = u"localhost";
  // Port and credentials but no host. The row below expects a direct login, so these proxy fields
  // must be ignored when the host is missing.
  test::SessionRequest proxySettingsWithoutHost = Direct();
  proxySettingsWithoutHost.settings.proxy.port = test::kOpenProxyPort;
  proxySettingsWithoutHost.settings.proxy.userName = test::kProxyUser;
  proxySettingsWithoutHost.settings.proxy.password = test::kProxyPassword;
  test::SessionRequest blankProxyHost = proxySettingsWithoutHost;
  // A host made only of blanks is expected to count as no host.
  blankProxyHost.settings.proxy.hostName = u"   ";
  // Credentials sent to a proxy that does not ask for them must not make the login fail.
  test::SessionRequest openProxyWithCredentials = Via(test::kOpenProxyPort, true);

  const SuccessCase cases[] = {
      {"direct, server by name", Direct()},
      {"direct, server by address", byAddress},
      {"through the open proxy", Via(test::kOpenProxyPort, false)},
      {"through the open proxy named localhost", proxyByName},
      {"through the BasicAuth proxy with credentials", Via(test::kAuthProxyPort, true)},
      {"credentials sent to a proxy that asks none", openProxyWithCredentials},
      {"proxy settings without a host go direct", proxySettingsWithoutHost},
      {"a blank proxy host goes direct", blankProxyHost},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ConnectFailure failure;
    // OpenSession returns null and fills failure when the attempt fails; a non-null session means
    // the login completed.
    auto session = OpenSession(tc.options, failure);
    // ASSERT returns from the whole test, so the rows after a failing one are not tried.
    ASSERT_NE(session, nullptr) << failure.clientMessage;
    // Each session is closed before the next row opens its own.
    session->Quit();
    EXPECT_FALSE(session->IsOpen());
  }
}

struct FailureCase {
  const char* name;
  test::SessionRequest options;
  Stage stage;
  Cause cause;
  std::uint16_t serverError;  // 0: none expected
  std::string message;        // contained in the client message
};

TEST(RealPeers, FailuresAreNamed) {
  test::SessionRequest wrongPassword = Direct();
  wrongPassword.settings.password = u"Wrong-Kx8-pass";
  test::SessionRequest unknownDatabase = Direct();
  unknownDatabase.settings.database = u"zideroraz_missing";
  test::SessionRequest unspokenAuth = Direct();
  unspokenAuth.settings.username = test::kEd25519User;
  unspokenAuth.settings.password = test::kEd25519Password;
  // A loopback port with no listener. It is reused as the direct server port, as a dead proxy, and
  // as a dead server behind a working proxy.
  const std::uint16_t deadPort = test::peer::UnusedLoopbackPort();
  test::SessionRequest nobodyListening = Direct();
  nobodyListening.settings.port = deadPort;
  test::SessionRequest proxyDown = Via(deadPort, false);
  test::SessionRequest noCredentials = Via(test::kAuthProxyPort, false);
  test::SessionRequest wrongProxyPassword = Via(test::kAuthProxyPort, true);
  wrongProxyPassword.settings.proxy.password = u"Wrong-Pz5-proxy";
  // Port 0 cannot be connected to. This is expected as a generic network_error at tcp_connect, not
  // as refused.
  test::SessionRequest proxyPort0 = Via(0, false);
  // This proxy is expected to refuse tunnels to any port but 443, so the request for the database
  // port gets a 403 reply.
  test::SessionRequest port443Only = Via(test::kPort443ProxyPort, false);
  // The proxy itself answers, but the server port behind it is dead. The failure therefore shows
  // up in the proxy's reply, and only the status-line prefix is matched, without a fixed code.
  test::SessionRequest serverDownBehindProxy = Via(test::kOpenProxyPort, false);
  serverDownBehindProxy.settings.port = deadPort;
  test::SessionRequest wrongPasswordThroughProxy = Via(test::kAuthProxyPort, true);
  wrongPasswordThroughProxy.settings.password = u"Wrong-Kx8-pass";

  const std::string server = ToUtf8(Loopback().serverHost) + ":" + std::to_string(Loopback().serverPort);
  // The stage tells which hop stopped the attempt: a dead port stops at tcp_connect, and a proxy
  // refusal stops at proxy_reply. 1045 and 1049 are MariaDB's access-denied and unknown-database
  // codes.
  const FailureCase cases[] = {
      {"wrong password", wrongPassword, Stage::login, Cause::server_error, 1045, "1045"},
      {"unknown database", unknownDatabase, Stage::login, Cause::server_error, 1049, "1049"},
      {"auth method we do not speak", unspokenAuth, Stage::login, Cause::unsupported_auth, 0, "ed25519"},
      {"a port nobody listens on", nobodyListening, Stage::tcp_connect, Cause::refused, 0,
       "connection to " + ToUtf8(Loopback().serverHost) + ":" + std::to_string(deadPort) + " refused"},
      {"proxy down", proxyDown, Stage::tcp_connect, Cause::refused, 0,
       "connection to 127.0.0.1:" + std::to_string(deadPort) + " refused"},
      {"BasicAuth proxy without credentials", noCredentials, Stage::proxy_reply, Cause::proxy_status, 0,
       "proxy answered: HTTP/1.0 407 Proxy Authentication Required"},
      // tinyproxy 1.11 answers credentials it rejects with 401, not 407.
      {"wrong proxy password", wrongProxyPassword, Stage::proxy_reply, Cause::proxy_status, 0,
       "proxy answered: HTTP/1.0 401 Unauthorized"},
      {"proxy port 0", proxyPort0, Stage::tcp_connect, Cause::network_error, 0,
       "connection to 127.0.0.1:0 failed"},
      {"proxy allows port 443 only", port443Only, Stage::proxy_reply, Cause::proxy_status, 0,
       "proxy answered: HTTP/1.0 403"},
      {"server down behind the proxy", serverDownBehindProxy, Stage::proxy_reply, Cause::proxy_status, 0,
       "proxy answered: HTTP/1.0 "},
      {"wrong password through the proxy", wrongPasswordThroughProxy, Stage::login, Cause::server_error, 1045,
       "1045"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ConnectFailure failure;
    // EXPECT rather than ASSERT, so every field of every row is reported even after a mismatch.
    EXPECT_EQ(OpenSession(tc.options, failure), nullptr);
    EXPECT_EQ(failure.stage, tc.stage) << failure.clientMessage;
    EXPECT_EQ(failure.cause, tc.cause) << failure.clientMessage;
    // Rows that fail before the login compare against 0, so proxy and network failures must not
    // leave a server code set.
    EXPECT_EQ(failure.serverErrorCode, tc.serverError) << failure.clientMessage;
    // find, not a prefix test: the fragment may sit anywhere in the client message.
    EXPECT_NE(failure.clientMessage.find(tc.message), std::string::npos) << failure.clientMessage;
    // Failing rows carry the most text back, so each of them is also scanned for secrets.
    ExpectNoSecret(failure);
  }
}

// A 407 keeps the proxy's status line, the schemes it offered and the address it was reached at,
// apart from the message text.
TEST(RealPeers, ProxyChallengeIsKept) {
  ConnectFailure failure;
  EXPECT_EQ(OpenSession(Via(test::kAuthProxyPort, false), failure), nullptr);
  EXPECT_EQ(failure.proxyStatusLine, "HTTP/1.0 407 Proxy Authentication Required");
  EXPECT_EQ(failure.proxyAuthSchemes, std::vector<std::string>{"Basic"});
  // peer names the proxy's address, not the database server's, because the proxy is where the
  // attempt stopped.
  EXPECT_EQ(failure.peer, "127.0.0.1:" + std::to_string(test::kAuthProxyPort));
}

TEST(RealPeers, ServerRefusalKeepsCodeStateAndText) {
  test::SessionRequest o = Direct();
  o.settings.password = u"Wrong-Kx8-pass";
  ConnectFailure failure;
  EXPECT_EQ(OpenSession(o, failure), nullptr);
  EXPECT_EQ(failure.serverErrorCode, 1045);
  // SQLSTATE 28000 is the standard class for an invalid authorization specification.
  EXPECT_EQ(failure.sqlState, "28000");
  // The server's own text is kept, including the user name it quotes.
  EXPECT_NE(failure.serverMessage.find("Access denied for user '" + ToUtf8(Loopback().dbUser) + "'"),
            std::string::npos);
}

// Names that do not exist. Isolated, these lookups never leave the machine;
// without the isolation they would ask the system's DNS server.
TEST(RealPeers, NamesThatDoNotResolve) {
  // When this variable is set, the test is skipped rather than letting the unknown names reach a
  // real resolver.
  if (std::getenv("VELMOR_NAMES_NOT_ISOLATED") != nullptr) {
    GTEST_SKIP() << "name lookups are not isolated here (needs root for a mount namespace)";
  }
  struct NameCase {
    const char* name;
    std::u16string proxyHost;
    std::u16string serverHost;
  };
  // A host written as host:port is not split; the whole text is looked up as a name and must fail.
  const std::u16string withPort = u"127.0.0.1:" + FromUtf8(std::to_string(test::kOpenProxyPort));
  // The third row's empty proxy host makes the request go direct, so the server name is the one
  // looked up.
  const NameCase cases[] = {
      {"proxy host written with its port", withPort, Text(Loopback().serverHost)},
      {"proxy host unknown", u"no-such-proxy.velmor.test", Text(Loopback().serverHost)},
      {"server host unknown, direct", u"", u"no-such-server.velmor.test"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    test::SessionRequest o = Via(test::kOpenProxyPort, false);
    o.settings.proxy.hostName = tc.proxyHost;
    o.settings.server = tc.serverHost;
    ConnectFailure failure;
    EXPECT_EQ(OpenSession(o, failure), nullptr);
    EXPECT_EQ(failure.stage, Stage::name_lookup);
    EXPECT_EQ(failure.cause, Cause::name_not_found) << failure.clientMessage;
    // The message must name the host that was actually looked up: the proxy when one is set,
    // otherwise the server.
    const std::u16string& looked = tc.proxyHost.empty() ? tc.serverHost : tc.proxyHost;
    // rfind at position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(failure.clientMessage.rfind("name lookup failed for " + ToUtf8(looked), 0), 0u)
        << failure.clientMessage;
  }
}

// MariaDB with a certificate of the test CA: the login over TLS, directly
// and through tinyproxy, verified for the name and for the address.
TEST(RealPeers, TlsLogin) {
  std::string problem;
  // If no TLS client can be made on this platform, the test is skipped and the reason is reported.
  if (!tls::NewTlsClient({}, problem)) GTEST_SKIP() << problem;
  std::ifstream file(test::kTestCaFile, std::ios::binary);
  std::stringstream ca;
  ca << file.rdbuf();
  // A missing or unreadable file leaves ca empty, so this one check covers both cases.
  if (ca.str().empty()) GTEST_SKIP() << "no test CA at " << test::kTestCaFile << ", so MariaDB offers no TLS";
  struct Case {
    const char* name;
    test::SessionRequest request;
  };
  test::SessionRequest byAddress = Direct();
  byAddress.settings.server = u"127.0.0.1";
  // The by-address row also verifies the certificate against an IP address, and the tinyproxy row
  // runs the handshake over the proxied stream.
  const Case cases[] = {{"direct", Direct()}, {"by address", byAddress}, {"through tinyproxy", Via(test::kOpenProxyPort, false)}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    test::SessionRequest o = tc.request;
    // With TLS required, every row must end up Secured.
    o.options.tls = TlsMode::required;
    // The test CA's PEM is passed as the server CA; the trusted verdict and the issuer check below
    // depend on it.
    o.options.serverCaPem = ca.str();
    std::optional<tls::HandshakeInfo> info;
    // Only the tls_handshake step carries handshake info. It is captured by reference so it can be
    // checked after Quit.
    o.options.onStep = [&info](const StepEvent& e) {
      if (e.stage == Stage::tls_handshake) info = e.tls;
    };
    ConnectFailure failure;
    auto session = test::OpenSession(o, failure);
    ASSERT_NE(session, nullptr) << failure.clientMessage;
    EXPECT_TRUE(session->Secured());
    session->Quit();
    // An empty value here means no tls_handshake step was reported at all.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->verdict, tls::Verdict::trusted) << info->verdictText;
    EXPECT_EQ(info->certificate.issuer, "CN=VelmorCheck test CA");
    // Any TLS 1.x protocol name passes; rfind at 0 is a prefix test.
    EXPECT_EQ(info->protocol.rfind("TLSv1.", 0), 0u) << info->protocol;
  }
}

}  // namespace
}  // namespace velmor::db::net
