/*
 * Table-driven checks of Diagnose, plus a few single cases. Each DiagnosisCase row names a route,
 * an outcome, the failure and the steps that succeeded before it. Attempt turns a row into an
 * AttemptResult and Context turns its route into a DiagnosisContext. Diagnose then has to return
 * the expected code and Hungarian texts that contain the listed fragments. Further tests check
 * that both languages come out filled in, check one English rule word for word, check that
 * received text stays on one line, check StatusCode parsing, and check the session stages after
 * the login and the summary of a success.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/Diagnosis.h"
#include "tests/unit/cli/StepRecords.h"

namespace velmor::cli {
namespace {

using db::Cause;
using db::Stage;
using D = DiagnosisCode;

// Rows fill this struct by position, so the order of the fields is part of every table row. In "no
// route", the row {tcp_connect, network_error, {}, {}, 0, {}, 101} has to spell out the status,
// schemes, server error and start before it reaches osError 101.
struct Failure {
  Stage stage;
  Cause cause;
  // The proxy's status line is read only for proxy_reply rows. For greeting rows the same slot
  // does not carry what was received; start does.
  std::string status = {};
  std::vector<std::string> schemes = {};
  std::uint16_t serverError = 0;
  // The first bytes the server sent. Greeting rows use them to tell apart what answered in place
  // of MySQL, and a binary start is built with an explicit length so that its zero bytes are kept.
  std::string start = {};
  int osError = 0;
  std::optional<db::tls::Verdict> verdict = {};  // a handshake completed with this verdict
};

// Each route changes the context: proxy_port_0 gives the proxy port 0, and proxy_with_user marks
// that proxy credentials were given.
enum class Route { direct, proxy, proxy_with_user, proxy_port_0 };

struct DiagnosisCase {
  const char* name;
  Route route;
  Outcome outcome;
  Failure failure;
  std::vector<Stage> done;  // steps that succeeded before the failure
  // Compared through CodeName, so a row fails on the name of the code, not on where it falls in
  // the enum.
  D want;
  std::vector<Text> summaryHas = {};  // Hungarian, the default language
  // Fragments that must each appear somewhere in the Hungarian rule. They are not a whole text,
  // and their order is not checked.
  std::vector<Text> ruleHas = {};
};

// The steps that succeed before a failure at proxy_request: name lookup and TCP connect to the
// proxy.
const std::vector<Stage> kToProxy = {Stage::name_lookup, Stage::tcp_connect};
// The steps that succeed before a failure at proxy_reply, and also before a greeting failure
// through the tunnel, since the CONNECT request was already sent.
const std::vector<Stage> kToProxyReply = {Stage::name_lookup, Stage::tcp_connect, Stage::proxy_request};
const std::vector<Stage> kConnected = {Stage::name_lookup, Stage::tcp_connect};
// The steps done before the login and the TLS handshake. Attempt gives the greeting step a server
// version and an auth plugin.
const std::vector<Stage> kGreeted = {Stage::name_lookup, Stage::tcp_connect, Stage::greeting};
// Attempt reads the failure only when the outcome is failed, so for success and settings-rejected
// rows these fields never reach Diagnose.
const Failure kNone{Stage::settings, Cause::network_error};
constexpr auto S = Outcome::success;
constexpr auto F = Outcome::failed;

// The form in which texts name the server when both its address and its name are known: the IP and
// port, then the host name in parentheses.
const Text kTarget = u"192.0.2.44:3306 (licenc.example.hu)";

// clang-format off
const DiagnosisCase kCases[] = {
    {"success, direct", Route::direct, S, kNone, {}, D::ok, {u"közvetlenül"}, {kTarget}},
    {"success, through the proxy", Route::proxy, S, kNone, {}, D::ok, {u"proxy.local:3128"},
     {u"licenc.example.hu:3306"}},
    {"settings rejected", Route::proxy, Outcome::settings_rejected, kNone, {}, D::settings_rejected},

    {"name not found", Route::direct, F, {Stage::name_lookup, Cause::name_not_found}, {}, D::name_not_found,
     {u"licenc.example.hu"}, {u"DNS", u"192.0.2.44"}},
    {"name service silent", Route::direct, F, {Stage::name_lookup, Cause::timed_out}, {}, D::name_lookup_failed,
     {u"15 másodperc"}},
    {"name service error", Route::direct, F, {Stage::name_lookup, Cause::network_error}, {}, D::name_lookup_failed},
    {"refused", Route::direct, F, {Stage::tcp_connect, Cause::refused}, {Stage::name_lookup}, D::refused,
     {u"RST"}, {kTarget}},
    {"dropped", Route::direct, F, {Stage::tcp_connect, Cause::timed_out}, {Stage::name_lookup}, D::no_answer,
     {u"15 másodperc", u"tűzfal"}, {kTarget}},
    {"no route", Route::direct, F, {Stage::tcp_connect, Cause::network_error, {}, {}, 0, {}, 101},
     {Stage::name_lookup}, D::network_error, {u"101"}, {kTarget}},

    {"proxy name not found", Route::proxy, F, {Stage::name_lookup, Cause::name_not_found}, {}, D::proxy_unreachable,
     {u"proxy.local"}},
    {"proxy refuses", Route::proxy, F, {Stage::tcp_connect, Cause::refused}, {Stage::name_lookup},
     D::proxy_unreachable, {u"proxy.local:3128"}, {u"proxy.local:3128"}},
    {"proxy silent", Route::proxy, F, {Stage::tcp_connect, Cause::timed_out}, {Stage::name_lookup},
     D::proxy_unreachable, {u"15 másodperc"}},
    {"proxy without a port", Route::proxy_port_0, F, {Stage::tcp_connect, Cause::network_error},
     {Stage::name_lookup}, D::proxy_unreachable, {u"0"}, {u"--proxy-port"}},
    {"proxy closes while CONNECT is sent", Route::proxy, F, {Stage::proxy_request, Cause::closed}, kToProxy,
     D::proxy_unreachable},
    {"CONNECT cannot be built", Route::proxy, F, {Stage::proxy_request, Cause::network_error}, {}, D::client_error},
    {"proxy silent after CONNECT", Route::proxy, F, {Stage::proxy_reply, Cause::timed_out}, kToProxyReply,
     D::proxy_no_reply, {u"CONNECT"}, {kTarget}},
    {"proxy hangs up after CONNECT", Route::proxy, F, {Stage::proxy_reply, Cause::closed}, kToProxyReply,
     D::proxy_no_reply, {u"SOCKS"}},
    {"not an HTTP proxy", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_bad_reply, "SSH-2.0-OpenSSH_9.2"},
     kToProxyReply, D::proxy_not_http, {u"SSH-2.0-OpenSSH_9.2"}},
    {"403: CONNECT to this port denied", Route::proxy, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 403 Forbidden"}, kToProxyReply, D::proxy_denies_port,
     {u"443", u"HTTP/1.1 403 Forbidden"}, {u"SSL_ports", u"ConnectPort 3306", u"licenc.example.hu:3306"}},
    {"405 as well", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.0 405 Method Not Allowed"},
     kToProxyReply, D::proxy_denies_port},
    {"407 without credentials", Route::proxy, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 407 Proxy Authentication Required", {"Basic"}},
     kToProxyReply, D::proxy_auth_required, {}, {u"--proxy-user"}},
    {"407 naming no scheme", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 407 x"},
     kToProxyReply, D::proxy_auth_required},
    {"407 with credentials", Route::proxy_with_user, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 407 x", {"Basic"}}, kToProxyReply, D::proxy_auth_rejected},
    {"401 with credentials (tinyproxy)", Route::proxy_with_user, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.0 401 Unauthorized"}, kToProxyReply, D::proxy_auth_rejected},
    {"401 without credentials", Route::proxy, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.0 401 Unauthorized"}, kToProxyReply, D::proxy_auth_required},
    {"only NTLM and Negotiate", Route::proxy_with_user, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 407 x", {"NTLM", "Negotiate"}}, kToProxyReply,
     D::proxy_auth_unsupported, {u"NTLM, Negotiate", u"nem támogatott"}, {u"Basic"}},
    {"Basic beside NTLM, any case", Route::proxy, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 407 x", {"NTLM", "basic"}}, kToProxyReply,
     D::proxy_auth_required},
    {"502 from the proxy", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 502 Bad Gateway"},
     kToProxyReply, D::proxy_upstream_failed, {u"HTTP/1.1 502 Bad Gateway"}, {u"proxyról", kTarget}},
    {"500 (tinyproxy: unable to connect)", Route::proxy, F,
     {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.0 500 Unable to connect"}, kToProxyReply,
     D::proxy_upstream_failed},
    {"503", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 503 Service Unavailable"},
     kToProxyReply, D::proxy_upstream_failed},
    {"504", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 504 Gateway Timeout"},
     kToProxyReply, D::proxy_upstream_failed},
    {"another status", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 404 Not Found"},
     kToProxyReply, D::proxy_other_status, {u"HTTP/1.1 404 Not Found"}},
    {"a status line without a code", Route::proxy, F, {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 4O3 x"},
     kToProxyReply, D::proxy_other_status},

    {"too many connections", Route::direct, F, {Stage::greeting, Cause::server_error, {}, {}, 1040}, kConnected,
     D::server_refused_connection, {u"1040"}},
    {"host blocked", Route::direct, F, {Stage::greeting, Cause::server_error, {}, {}, 1129}, kConnected,
     D::server_refused_connection, {u"1129"}, {u"FLUSH HOSTS"}},
    {"host not allowed", Route::direct, F, {Stage::greeting, Cause::server_error, {}, {}, 1130}, kConnected,
     D::server_refused_connection, {u"1130"}},
    {"an HTTP answer in place of the greeting", Route::direct, F,
     {Stage::greeting, Cause::protocol_violation, {}, {}, 0, "HTTP/1.1 400 Bad Request\r\n"}, kConnected,
     D::not_mysql, {u"HTTP", u"\"HTTP/1.1 400 Bad Request\""}, {kTarget}},
    {"a TLS record", Route::direct, F, {Stage::greeting, Cause::protocol_violation, {}, {}, 0, "\x15\x03\x03\x00\x02"},
     kConnected, D::not_mysql, {u"TLS"}},
    {"an SSH banner", Route::direct, F, {Stage::greeting, Cause::protocol_violation, {}, {}, 0, "SSH-2.0-OpenSSH"},
     kConnected, D::not_mysql, {u"SSH"}},
    {"binary junk", Route::direct, F,
     {Stage::greeting, Cause::protocol_violation, {}, {}, 0, std::string("\x00\xff\x10", 3)}, kConnected, D::not_mysql,
     {u"00 ff 10"}},
    {"a greeting we cannot use is MySQL", Route::direct, F,
     {Stage::greeting, Cause::protocol_violation, {}, {}, 0, std::string("\x30\x00\x00\x00\x09", 5)}, kConnected,
     D::protocol_error},
    {"an HTTP answer through the tunnel", Route::proxy, F,
     {Stage::greeting, Cause::protocol_violation, {}, {}, 0, "HTTP/1.0 403"}, kToProxyReply, D::not_mysql,
     {u"proxy.local:3128", u"HTTP"}},
    {"silence after connecting", Route::direct, F, {Stage::greeting, Cause::timed_out}, kConnected, D::no_greeting,
     {u"15 másodperc", u"HTTP"}, {kTarget}},
    {"silence through the tunnel", Route::proxy, F, {Stage::greeting, Cause::timed_out}, kToProxyReply,
     D::no_greeting, {u"proxy.local:3128"}},
    {"closed before the greeting", Route::direct, F, {Stage::greeting, Cause::closed}, kConnected,
     D::closed_before_greeting},
    {"reset before the greeting", Route::direct, F, {Stage::greeting, Cause::network_error}, kConnected,
     D::closed_before_greeting},

    {"access denied", Route::direct, F, {Stage::login, Cause::server_error, {}, {}, 1045}, kGreeted, D::login_refused,
     {u"1045", u"hálózati út működik"}, {u"RAVEDEVURA"}},
    {"database access denied", Route::direct, F, {Stage::login, Cause::server_error, {}, {}, 1044}, kGreeted,
     D::login_refused, {u"zideroraz_db"}},
    {"unknown database", Route::proxy, F, {Stage::login, Cause::server_error, {}, {}, 1049}, kGreeted,
     D::unknown_database, {u"zideroraz_db", u"1049"}, {u"RAVEDEVURA"}},
    {"server says auth mode not supported", Route::direct, F, {Stage::login, Cause::server_error, {}, {}, 1251},
     kGreeted, D::unsupported_auth},
    {"auth method we do not speak", Route::direct, F, {Stage::login, Cause::unsupported_auth}, kGreeted,
     D::unsupported_auth, {u"client_ed25519"}},
    {"silence during the login", Route::direct, F, {Stage::login, Cause::timed_out}, kGreeted, D::login_interrupted},
    {"garbage during the login", Route::direct, F, {Stage::login, Cause::protocol_violation}, kGreeted,
     D::protocol_error},
    {"our own crypto failed", Route::direct, F, {Stage::login, Cause::crypto_error}, kGreeted, D::client_error},
    {"no provider", Route::direct, F, {Stage::settings, Cause::provider_missing}, {}, D::client_error},

    {"TLS not offered", Route::direct, F, {Stage::tls_handshake, Cause::tls_not_offered}, kGreeted,
     D::tls_not_offered, {u"TLS"}, {u"RAVEDEVURA"}},
    {"reset after the ClientHello", Route::direct, F, {Stage::tls_handshake, Cause::closed}, kGreeted,
     D::tls_blocked, {u"ClientHello"}, {u"licenc.example.hu:3306"}},
    {"silence after the ClientHello", Route::direct, F, {Stage::tls_handshake, Cause::timed_out}, kGreeted,
     D::tls_blocked, {u"15 másodperc"}, {u"licenc.example.hu:3306"}},
    {"the tunnel reset after the ClientHello", Route::proxy, F, {Stage::tls_handshake, Cause::closed}, kGreeted,
     D::tls_blocked, {u"proxy.local:3128"}, {u"licenc.example.hu:3306", u"proxy.local:3128"}},
    {"another issuer", Route::direct, F,
     {Stage::tls_handshake, Cause::certificate_rejected, {}, {}, 0, {}, 0, db::tls::Verdict::untrusted_issuer},
     kGreeted, D::tls_intercepted, {u"CN=Inspection CA"}, {u"licenc.example.hu:3306", u"CN=Inspection CA"}},
    {"another issuer through the proxy", Route::proxy, F,
     {Stage::tls_handshake, Cause::certificate_rejected, {}, {}, 0, {}, 0, db::tls::Verdict::untrusted_issuer},
     kGreeted, D::tls_intercepted, {u"proxy.local:3128", u"CN=Inspection CA"}, {u"licenc.example.hu:3306"}},
    {"expired", Route::direct, F,
     {Stage::tls_handshake, Cause::certificate_rejected, {}, {}, 0, {}, 0, db::tls::Verdict::expired}, kGreeted,
     D::tls_certificate_rejected, {u"lejárt", u"2020-02-01T00:00:00Z"}, {u"RAVEDEVURA"}},
    {"for another name", Route::direct, F,
     {Stage::tls_handshake, Cause::certificate_rejected, {}, {}, 0, {}, 0, db::tls::Verdict::name_mismatch},
     kGreeted, D::tls_certificate_rejected, {u"más névre"}, {u"licenc.example.hu"}},
    {"an alert in the handshake", Route::direct, F, {Stage::tls_handshake, Cause::tls_failed}, kGreeted,
     D::tls_handshake_failed},
    {"no TLS library here", Route::direct, F, {Stage::tls_handshake, Cause::tls_unavailable}, kGreeted,
     D::client_error},
    {"the server requires TLS", Route::direct, F, {Stage::login, Cause::server_error, {}, {}, 3159}, kGreeted,
     D::tls_required, {u"3159"}, {u"--tls", u"VELMORCHECK_TLS=required"}},
};
// clang-format on

DiagnosisContext Context(Route route) {
  // The context holds no deadline. The "15 másodperc" fragments that rows expect therefore do not
  // come from this context.
  DiagnosisContext c;
  c.serverHost = u"licenc.example.hu";
  c.serverIp = u"192.0.2.44";
  c.serverPort = 3306;
  c.user = u"zideroraz";
  c.database = u"zideroraz_db";
  c.viaProxy = route != Route::direct;
  // Only proxy routes set the proxy fields. A direct context keeps their defaults, so no proxy
  // host exists that a direct text could name.
  if (c.viaProxy) {
    c.proxyHost = u"proxy.local";
    c.proxyPort = route == Route::proxy_port_0 ? 0 : 3128;
    c.proxyCredentials = route == Route::proxy_with_user;
  }
  return c;
}

// Builds the result Diagnose reads: one StepRecord for each step in done, then the failure and a
// failed step when the outcome is failed.
AttemptResult Attempt(const DiagnosisCase& tc) {
  AttemptResult a;
  a.outcome = tc.outcome;
  for (Stage s : tc.done) {
    StepRecord step;
    step.event.stage = s;
    // The "auth method we do not speak" row expects client_ed25519 in the summary. That name
    // enters only through this greeting step.
    if (s == Stage::greeting) {
      step.event.serverVersion = "8.0.36";
      step.event.authPlugin = "client_ed25519";
    }
    a.steps.push_back(step);
  }
  // Success and settings-rejected rows leave failure unset and add no failed step. Their steps
  // list is empty, so the attempt carries nothing but its outcome.
  if (tc.outcome == Outcome::failed) {
    db::ConnectFailure f;
    f.stage = tc.failure.stage;
    f.cause = tc.failure.cause;
    f.osError = tc.failure.osError;
    // The peer is always the server's address, even on proxy routes. Texts that name the proxy
    // have to take it from the context.
    f.peer = "licenc.example.hu:3306";
    f.proxyStatusLine = tc.failure.status;
    f.proxyAuthSchemes = tc.failure.schemes;
    f.serverErrorCode = tc.failure.serverError;
    f.receivedStart = tc.failure.start;
    // A certificate is attached only to rows that give a verdict. Those are the
    // certificate_rejected rows, whose texts quote the issuer and dates found here.
    if (tc.failure.verdict) {
      db::tls::HandshakeInfo info;
      info.protocol = "TLSv1.3";
      info.cipher = "TLS_AES_256_GCM_SHA384";
      // The "another issuer" rows look for "CN=Inspection CA" and the "expired" row looks for
      // "2020-02-01T00:00:00Z". Both strings come only from this certificate.
      info.certificate = {"CN=licenc.example.hu", "CN=Inspection CA", {"other.example"}, "2020-01-01T00:00:00Z",
                          "2020-02-01T00:00:00Z", "AB:CD"};
      info.verdict = *tc.failure.verdict;
      f.tls = info;
    }
    a.failure = f;
    // The failing stage is recorded as the last step with ok false, after all the steps that
    // succeeded.
    StepRecord failed;
    failed.event.stage = f.stage;
    failed.ok = false;
    a.steps.push_back(failed);
  }
  return a;
}

// Runs every row in Hungarian only. The English texts of these rows are checked for gaps in the
// next test.
TEST(Diagnosis, Table) {
  for (const DiagnosisCase& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const Diagnosis d = Diagnose(Attempt(tc), Context(tc.route), Language::hu);
    // Comparing the names instead of the enum values makes a mismatch print readable codes in the
    // failure message.
    EXPECT_EQ(CodeName(d.code), CodeName(tc.want));
    // Each fragment is searched for on its own. A missing fragment prints the whole summary it was
    // looked for in.
    for (const Text& part : tc.summaryHas) EXPECT_NE(d.summary.find(part), Text::npos) << ToUtf8(d.summary);
    for (const Text& part : tc.ruleHas) EXPECT_NE(d.rule.find(part), Text::npos) << ToUtf8(d.rule);
  }
}

// Every diagnosis reads as a finished sentence in both languages: no
// placeholder left unfilled, nothing empty.
TEST(Diagnosis, EveryTextIsFilledInBothLanguages) {
  // Each row is run once per language, so a placeholder that is filled in only one language still
  // shows up.
  for (const DiagnosisCase& tc : kCases) {
    for (Language l : {Language::hu, Language::en}) {
      SCOPED_TRACE(std::string(tc.name) + (l == Language::en ? " (en)" : " (hu)"));
      const Diagnosis d = Diagnose(Attempt(tc), Context(tc.route), l);
      EXPECT_FALSE(d.summary.empty());
      EXPECT_FALSE(d.rule.empty());
      // Only the opening brace is searched for. An unfilled place such as {host} always contains
      // one.
      EXPECT_EQ(d.summary.find(u'{'), Text::npos) << ToUtf8(d.summary);
      EXPECT_EQ(d.rule.find(u'{'), Text::npos) << ToUtf8(d.rule);
    }
  }
}

TEST(Diagnosis, EnglishNamesTheSameRule) {
  // Index 7 is the "dropped" row, a direct TCP connect that timed out. The ASSERT stops the test
  // if the table's order moves that row.
  DiagnosisCase dropped = kCases[7];
  ASSERT_EQ(dropped.want, D::no_answer);
  const Diagnosis d = Diagnose(Attempt(dropped), Context(Route::direct), Language::en);
  // The rule is compared whole, so it also pins the wording and the final full stop of the English
  // text for no_answer.
  EXPECT_EQ(d.rule, u"Allow outbound TCP from this computer to 192.0.2.44:3306 (licenc.example.hu).");
}

// What the server or proxy sent is shown on one line: a line break in it
// cannot forge further lines of the report.
TEST(Diagnosis, NetworkTextStaysOnOneLine) {
  // Row 0 is only a base. Route, outcome, failure and done are all replaced, so only its name and
  // expected code remain, and neither is used here.
  DiagnosisCase tc = kCases[0];
  tc.route = Route::proxy;
  tc.outcome = F;
  // The status line carries CR LF followed by text that looks like a report line. The summary that
  // quotes it must keep neither character.
  tc.failure = {Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 404 x\r\nRule to ask for: nothing"};
  tc.done = kToProxyReply;
  const Diagnosis d = Diagnose(Attempt(tc), Context(tc.route), Language::en);
  EXPECT_EQ(d.summary.find(u'\n'), Text::npos);
  EXPECT_EQ(d.summary.find(u'\r'), Text::npos);
}

struct StatusCase {
  const char* line;
  // Zero means the line gives no usable code.
  int code;
};

TEST(Diagnosis, StatusCodeOfAStatusLine) {
  // As these rows expect, the code is exactly three digits after the version. "2000" and "20" give
  // 0, and "4O4" with a letter O gives 0.
  const StatusCase cases[] = {
      {"HTTP/1.1 407 Proxy Authentication Required", 407},
      {"HTTP/1.0 200", 200},
      {"HTTP/1.1 2000 x", 0},
      {"HTTP/1.1 20", 0},
      {"HTTP/1.1 4O4 x", 0},
      {"garbage", 0},
      {"", 0},
  };
  for (const StatusCase& tc : cases) {
    SCOPED_TRACE(tc.line);
    EXPECT_EQ(StatusCode(tc.line), tc.code);
  }
}

}  // namespace
}  // namespace velmor::cli

namespace velmor::cli {
namespace {

// What the check asked of the session after the login, and how it failed:
// each code names the figures an administrator needs (the bytes reached,
// the idle time when the cut came) and the rule for the fault it points to.
TEST(Diagnosis, AfterTheLogin) {
  using std::chrono::milliseconds;
  // Each row gives the stage and cause of a failure after the login, the transfer bytes or the
  // idle time at the cut, and the English fragments it needs.
  struct SessionCase {
    const char* name;
    Route route;
    Stage stage;
    Cause cause;
    // Rows with 104 expect "reset" instead of "closed" in the summary.
    int osError;
    std::uint64_t reached;  // bytes of the transfer's answer
    milliseconds idleFor;   // when the cut was seen
    D want;
    std::vector<Text> summaryHas = {};  // English
    std::vector<Text> ruleHas = {};
  };
  // These four steps succeed before each session failure, and each is built with the test helper.
  const std::vector<Stage> loggedIn = {Stage::name_lookup, Stage::tcp_connect, Stage::greeting, Stage::login};
  // clang-format off
  const SessionCase cases[] = {
      {"stalled: the read limit ran out with the connection open", Route::direct, Stage::transfer, Cause::timed_out,
       0, 1234567, {}, D::transfer_stalled, {u"stalled after 1234567 bytes of 16 MiB (16777216 bytes)", u"15 s",
       u"MTU black hole"}, {u"fragmentation needed", u"clamp the TCP MSS", u"exempt " + kTarget}},
      {"stalled through a proxy", Route::proxy, Stage::transfer, Cause::timed_out, 0, 0, {}, D::transfer_stalled,
       {u"proxy.local:3128", u"stalled after 0 bytes"}, {u"fragmentation needed", u"licenc.example.hu:3306"}},
      {"closed in the middle", Route::direct, Stage::transfer, Cause::closed, 0, 300000, {}, D::transfer_cut,
       {u"was closed in the middle of the transfer, after 300000 bytes of 16 MiB"}, {u"byte limit", kTarget}},
      {"reset in the middle, through a proxy", Route::proxy, Stage::transfer, Cause::closed, 104, 1, {},
       D::transfer_cut, {u"was reset in the middle of the transfer, after 1 byte of"},
       {u"proxy.local:3128", u"licenc.example.hu:3306"}},
      {"another socket error in the middle", Route::direct, Stage::transfer, Cause::network_error, 113, 5, {},
       D::transfer_cut, {u"after 5 bytes"}},
      {"the server refused the query", Route::direct, Stage::transfer, Cause::server_error, 0, 60, {},
       D::transfer_refused, {u"server error 3636"}, {u"RAVEDEVURA"}},
      {"a result that is not the one asked for", Route::direct, Stage::transfer, Cause::protocol_violation, 0, 60, {},
       D::protocol_error},
      {"too slow as a whole", Route::direct, Stage::transfer, Cause::deadline, 0, 60, {}, D::deadline,
       {u"\"transfer\""}},
      {"the idle session closed", Route::direct, Stage::hold, Cause::closed, 0, 0, milliseconds(2004), D::idle_cut,
       {u"did not survive 300 s idle: it was closed after 2.004 s"}, {u"idle timeout", u"300 s", kTarget}},
      {"the idle tunnel reset by the proxy", Route::proxy, Stage::hold, Cause::closed, 104, 0, milliseconds(120000),
       D::idle_cut, {u"proxy.local:3128", u"was reset after 120 s"}, {u"proxy.local:3128", u"300 s"}},
      {"the ping unanswered: dropped silently", Route::direct, Stage::hold, Cause::timed_out, 0, 0,
       milliseconds(300000), D::idle_cut, {u"after 300 s idle", u"no answer within 15 s", u"NAT"},
       {u"idle timeout"}},
      {"the server ended the idle session", Route::direct, Stage::hold, Cause::server_error, 0, 0,
       milliseconds(28800), D::idle_cut, {u"after 28.8 s"}},
      {"garbage while idle", Route::direct, Stage::hold, Cause::protocol_violation, 0, 0, milliseconds(10),
       D::protocol_error},
  };
  // clang-format on
  for (const SessionCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    AttemptResult a;
    a.outcome = Outcome::failed;
    // The steps come from the shared test helper and not from Attempt, so the greeting step here
    // carries no version or plugin.
    for (Stage s : loggedIn) a.steps.push_back(test::Step(s, 0));
    db::ConnectFailure f;
    f.stage = tc.stage;
    f.cause = tc.cause;
    f.osError = tc.osError;
    f.peer = "licenc.example.hu:3306";
    // A server error is given code 3636, which the refused-query row expects as "server error
    // 3636".
    f.serverErrorCode = tc.cause == Cause::server_error ? 3636 : 0;
    // Against the 16777216-byte transfer set below, 1234567 reads as "1234567 bytes of 16 MiB
    // (16777216 bytes)". With 1 the unit is singular, "1 byte of".
    f.transferredBytes = tc.reached;
    // Shown in seconds: 2004 ms reads "2.004 s", 120000 ms reads "120 s" and 28800 ms reads "28.8
    // s".
    f.idleFor = tc.idleFor;
    a.failure = f;
    // Appends a step for the failing stage after the logged-in steps.
    a.steps.push_back(test::Step(tc.stage, 0, false));
    DiagnosisContext c = Context(tc.route);
    // 16 * 1024 * 1024 = 16777216 bytes, shown as "16 MiB". The 300000 ms hold below is shown as
    // "300 s".
    c.transferBytes = 16 * 1024 * 1024;
    c.hold = milliseconds(300000);
    c.deadline = milliseconds(376000);
    const Diagnosis d = Diagnose(a, c, Language::en);
    EXPECT_EQ(CodeName(d.code), CodeName(tc.want));
    for (const Text& part : tc.summaryHas) EXPECT_NE(d.summary.find(part), Text::npos) << ToUtf8(d.summary);
    for (const Text& part : tc.ruleHas) EXPECT_NE(d.rule.find(part), Text::npos) << ToUtf8(d.rule);
    // The Hungarian texts are checked only for unfilled places, because the fragments are English.
    const Diagnosis hu = Diagnose(a, c, Language::hu);
    EXPECT_EQ(hu.summary.find(u'{'), Text::npos) << ToUtf8(hu.summary);
    EXPECT_EQ(hu.rule.find(u'{'), Text::npos) << ToUtf8(hu.rule);
    // The two summaries must differ, which shows that the language argument was used and did not
    // silently fall back to one language.
    EXPECT_NE(hu.summary, d.summary);
  }
}

// A success says what the session was put through beyond the login.
TEST(Diagnosis, ASuccessNamesTheTransferAndTheHold) {
  // A full success: four connect steps, then a transfer step with bytes and duration, then a hold
  // step with its idle time.
  AttemptResult a;
  a.outcome = Outcome::success;
  for (Stage s : {Stage::name_lookup, Stage::tcp_connect, Stage::greeting, Stage::login}) {
    a.steps.push_back(test::Step(s, 0));
  }
  StepRecord transfer = test::Step(Stage::transfer, 0);
  // 2000000 bytes in 500000 µs, which is 0.5 s, gives the 4000000 B/s the summary must show.
  transfer.event.bytes = 2000000;
  transfer.event.duration = std::chrono::microseconds(500000);
  a.steps.push_back(transfer);
  StepRecord hold = test::Step(Stage::hold, 0);
  // 4000 ms idle reads "4 s" in the summary.
  hold.event.idle = std::chrono::milliseconds(4000);
  a.steps.push_back(hold);
  const Diagnosis d = Diagnose(a, Context(Route::direct), Language::en);
  EXPECT_EQ(d.code, D::ok);
  // The fragment is one run of text, so it also fixes the order: logged in, then the transfer with
  // its rate, then the idle hold.
  EXPECT_NE(d.summary.find(u"logged in, pulled 2000000 bytes of result through the session (4000000 B/s), kept the "
                           u"session 4 s idle"),
            Text::npos)
      << ToUtf8(d.summary);
}

}  // namespace
}  // namespace velmor::cli
