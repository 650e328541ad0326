/*
 * Drives RunAttempt, the console's connection check: settings the connection refuses are reported
 * with no part of the proxy password, and a full attempt through a scripted proxy on loopback is
 * recorded step by step, ending with the quit or with the failed step. Each test makes its own
 * Adatok::TAdat and hands RunAttempt its UniConnectionMySQL.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/CheckAttempt.h"
#include "common/BuildSettings.h"
#include "common/Exception.h"
#include "data/Adatok.h"
#include "data/CheckConnectString.h"
#include "tests/unit/net/MysqlBytes.h"
#include "tests/unit/net/ScriptedPeer.h"

namespace velmor::cli {
namespace {

using db::Stage;
using test::PeerAction;

// proxy holds host, port, user and password in that order; want is the whole settingsMessage
// expected.
struct MaskCase {
  const char* name;
  ProxyInput proxy;
  Text want;  // what the console check shows
};

// When the password holds a ;, the message puts *** in place of what came from its tail, even a
// port value it sets; with no ; the typed port abc is named, and a ; in the host shows its tail
// foo.
const MaskCase kMasks[] = {
    {"a password tail taken for an unknown key",
     {u"p", u"1", u"u", u"pw;s3cret"},
     u"Connection parameter name is unknown: ***"},
    {"a password tail that sets a port",
     {u"p", u"", u"u", u"pw;Proxy Port=s3cret"},
     u"Invalid connection parameter value:\r\nProxy Port=***\r\n'***' is not a valid integer value"},
    {"a password tail that repeats a key",
     {u"p", u"1", u"u", u"pw;Proxy Port=2"},
     u"Connection parameter cannot be added twice: ***"},
    {"a password tail with an empty key", {u"p", u"1", u"u", u"pw;=s3cret"}, u"Connection parameter name missing"},
    {"no ; in the password: the message as the window shows it",
     {u"p", u"abc", u"u", u"s3cret"},
     u"Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value"},
    {"a ; in the host is no secret", {u"p;foo", u"1", u"", u""}, u"Connection parameter name is unknown: foo"},
};

// A ";" inside the proxy password lets its tail into the connection's
// messages; the console check never shows it.
TEST(CheckAttempt, SettingsRejectedWithoutThePassword) {
  Adatok::TAdat adat;
  for (const MaskCase& tc : kMasks) {
    SCOPED_TRACE(tc.name);
    const AttemptResult r = RunAttempt(*adat.UniConnectionMySQL, tc.proxy, nullptr);
    EXPECT_EQ(r.outcome, Outcome::settings_rejected);
    EXPECT_TRUE(r.steps.empty());
    EXPECT_EQ(ToUtf8(r.settingsMessage), ToUtf8(tc.want));
    EXPECT_EQ(r.settingsMessage.find(u"s3cret"), Text::npos);
  }
}

TEST(CheckAttempt, UsesProxyOnlyForAHostThatIsNotBlank) {
  EXPECT_FALSE((ProxyInput{u"", u"8080", u"u", u"p"}.UsesProxy()));
  EXPECT_FALSE((ProxyInput{u" \t", u"8080", u"", u""}.UsesProxy()));
  EXPECT_TRUE((ProxyInput{u" p ", u"", u"", u""}.UsesProxy()));
}

// The whole attempt through a scripted proxy on loopback: every step is
// heard as it happens, in order, and the quit is part of the attempt.
TEST(CheckAttempt, RecordsEveryStepThroughTheTunnel) {
  // The peer reads the CONNECT request up to its blank line, answers 200 and the server greeting
  // in one send, reads the login packet and accepts it, then reads the five bytes of the quit
  // packet, a four-byte header and the command byte.
  test::ScriptedPeer peer({PeerAction::ReadUntil("\r\n\r\n"),
                           PeerAction::Send("HTTP/1.1 200 Connection established\r\n\r\n" + test::kGreeting),
                           PeerAction::ReadPacket(), PeerAction::Send(test::kLoginOk), PeerAction::ReadBytes(5)});
  Adatok::TAdat adat;
  const std::string port = std::to_string(peer.Port());
  std::vector<Stage> heard;
  const AttemptResult r = RunAttempt(*adat.UniConnectionMySQL, {u"127.0.0.1", Text(port.begin(), port.end()), u"", u""},
                                     [&heard](const StepRecord& s) { heard.push_back(s.event.stage); });

  ASSERT_EQ(r.outcome, Outcome::success) << (r.failure ? r.failure->clientMessage : "");
  const std::vector<Stage> want = {Stage::name_lookup, Stage::tcp_connect, Stage::proxy_request, Stage::proxy_reply,
                                   Stage::greeting,    Stage::login,       Stage::quit};
  EXPECT_EQ(heard, want);
  ASSERT_EQ(r.steps.size(), want.size());
  // Elapsed times may be equal but may not go backwards from one step to the next.
  for (std::size_t i = 1; i < r.steps.size(); ++i) EXPECT_LE(r.steps[i - 1].event.elapsed, r.steps[i].event.elapsed);
  EXPECT_EQ(r.steps[0].event.address, "127.0.0.1");
  // Index 3 is proxy_reply and 4 is greeting, in the order of want.
  EXPECT_EQ(r.steps[3].event.statusLine, "HTTP/1.1 200 Connection established");
  EXPECT_EQ(r.steps[4].event.serverVersion, "5.5.5-10.11.19-MariaDB-0+deb12u1");
  EXPECT_EQ(r.steps[4].event.authPlugin, "mysql_native_password");

  const std::string sent = peer.Received();
  const std::string request = "CONNECT localhost:" + std::to_string(GetBuildSettings().serverPort) + " HTTP/1.0\r\n\r\n";
  EXPECT_EQ(sent.rfind(request, 0), 0u) << sent;
  EXPECT_TRUE(sent.ends_with(test::kComQuit));
  // After the quit the connection is closed again.
  EXPECT_FALSE(adat.UniConnectionMySQL->Connected());
}

TEST(CheckAttempt, AFailureEndsWithTheFailedStep) {
  // The 407 offers two schemes in two Proxy-Authenticate headers and then the peer closes; both
  // are kept in the order sent.
  test::ScriptedPeer peer({PeerAction::ReadUntil("\r\n\r\n"),
                           PeerAction::Send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                            "Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n\r\n"),
                           PeerAction::Close()});
  Adatok::TAdat adat;
  const std::string port = std::to_string(peer.Port());
  const AttemptResult r =
      RunAttempt(*adat.UniConnectionMySQL, {u"127.0.0.1", Text(port.begin(), port.end()), u"", u""}, nullptr);
  ASSERT_EQ(r.outcome, Outcome::failed);
  ASSERT_TRUE(r.failure.has_value());
  EXPECT_EQ(r.failure->stage, Stage::proxy_reply);
  EXPECT_EQ(r.failure->proxyAuthSchemes, (std::vector<std::string>{"NTLM", "Negotiate"}));
  ASSERT_FALSE(r.steps.empty());
  EXPECT_FALSE(r.steps.back().ok);
  EXPECT_EQ(r.steps.back().event.stage, Stage::proxy_reply);
}

}  // namespace
}  // namespace velmor::cli
