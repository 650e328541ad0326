// VelmorCheckCli as a process, built for Oracle's MySQL 9 on loopback (the
// velmor_mysql9 fixture): the login after FLUSH PRIVILEGES and the next one,
// directly, through tinyproxy and through squid; a wrong password (1045);
// a server that requires TLS (3159), which fails the check with the code;
// the same over TLS (--tls, and a build that requires it), verified
// against the test CA or, not finding it in the system's store, named as
// an unexpected issuer.
// Each row runs in English text and again with --json; no run prints a
// password.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "common/BuildSettings.h"
#include "tests/integration/PeerSettings.h"
#include "tests/integration/mysql9/Mysql9Peer.h"
#include "tests/support/Process.h"

namespace velmor {
namespace {

namespace mysql9 = test::mysql9;

Text Port(unsigned port) { return FromUtf8(std::to_string(port)); }

const std::vector<Text> kTinyproxy = {u"--proxy-host", u"127.0.0.1", u"--proxy-port", Port(test::kOpenProxyPort)};
const std::vector<Text> kSquid = {u"--proxy-host", u"127.0.0.1", u"--proxy-port", Port(mysql9::kSquidPort)};

struct CliCase {
  std::string name;
  const char* program;
  std::vector<Text> args;
  bool flushFirst;               // FLUSH PRIVILEGES before the run: a full authentication
  int exitCode;
  std::string code;              // the diagnosis; empty: not asserted (the server's code is)
  std::vector<std::string> has;  // in the English report
};

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

void ExpectNoSecret(const std::string& output) {
  for (const std::string& secret :
       {ToUtf8(GetBuildSettings().dbPassword), ToUtf8(test::kProxyPassword), std::string(VELMOR_MYSQL9_BAD_PASSWORD)}) {
    EXPECT_EQ(output.find(secret), std::string::npos) << "a secret in the output:\n" << output;
  }
}

test::ProcessResult Run(const CliCase& tc, const std::vector<Text>& extra) {
  std::vector<Text> args = tc.args;
  args.insert(args.end(), extra.begin(), extra.end());
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(90);
  return test::RunProcess(test::SiblingExecutable(tc.program), args, options);
}

void Check(const CliCase& tc) {
  SCOPED_TRACE(tc.name);
  if (tc.flushFirst) {
    ASSERT_EQ(mysql9::FlushPrivileges(), "");
  }
  const test::ProcessResult text = Run(tc, {u"--lang", u"en"});
  ASSERT_FALSE(text.timedOut);
  const std::string out = WithoutCr(text.stdoutBytes + text.stderrBytes);
  EXPECT_EQ(text.exitCode, tc.exitCode) << out;
  if (!tc.code.empty()) {
    EXPECT_NE(out.find("Diagnosis (" + tc.code + "): "), std::string::npos) << out;
  }
  for (const std::string& part : tc.has) {
    EXPECT_NE(out.find(part), std::string::npos) << "no \"" << part << "\" in\n" << out;
  }
  ExpectNoSecret(out);

  const test::ProcessResult json = Run(tc, {u"--json"});
  EXPECT_EQ(json.exitCode, tc.exitCode) << json.stdoutBytes;
  const std::string state = tc.exitCode == 0 ? "ok" : "failed";
  EXPECT_NE(json.stdoutBytes.find("\"state\": \"" + state + "\""), std::string::npos) << json.stdoutBytes;
  if (!tc.code.empty()) {
    EXPECT_NE(json.stdoutBytes.find("\n  \"diagnosis\": \"" + tc.code + "\""), std::string::npos) << json.stdoutBytes;
  }
  ExpectNoSecret(json.stdoutBytes + json.stderrBytes);
}

const char* const kMysql9 = "VelmorCheckCli-mysql9";

TEST(Mysql9ConsoleCheck, RealCauses) {
  std::vector<CliCase> cases;
  for (const auto& [how, proxy, answer] :
       {std::tuple{"direct", std::vector<Text>{}, std::string("TCP connection: ")},
        std::tuple{"through tinyproxy", kTinyproxy, std::string("Proxy's answer: HTTP/1.0 200")},
        std::tuple{"through squid", kSquid, std::string("Proxy's answer: HTTP/1.1 200")}}) {
    for (const bool flush : {true, false}) {
      cases.push_back({std::string(flush ? "full authentication after FLUSH PRIVILEGES, " : "fast authentication, ") +
                           how,
                       kMysql9,
                       proxy,
                       flush,
                       0,
                       "ok",
                       {answer, "Server's greeting: 9.", "caching_sha2_password", "Login: accepted",
                        "Quit: session closed", "SIKERES kapcsol\xc3\xb3\x64\xc3\xa1s!"}});
    }
    // The transfer's rows come from a recursion far below MySQL's
    // cte_max_recursion_depth, and each fits its max_allowed_packet.
    std::vector<Text> transfer = proxy;
    transfer.insert(transfer.end(), {u"--transfer", u"64M", u"--hold", u"2"});
    cases.push_back({std::string("the largest transfer and a hold, ") + how,
                     kMysql9,
                     transfer,
                     false,
                     0,
                     "ok",
                     {answer, " bytes in 1024 rows, first row after ", "Idle session: still open after 2",
                      "Quit: session closed"}});
    cases.push_back({std::string("wrong password, ") + how,
                     "VelmorCheckCli-mysql9-badpw",
                     proxy,
                     false,
                     1,
                     "login_refused",
                     {"Login: FAILED, server error 1045", "SIKERTELEN kapcsol\xc3\xb3\x64\xc3\xa1s!"}});
    // The server requires TLS: the clear login fails with the server's code.
    cases.push_back({std::string("server requires TLS, ") + how,
                     "VelmorCheckCli-mysql9-secure",
                     proxy,
                     false,
                     1,
                     "tls_required",
                     {"Login: FAILED, server error 3159", "SIKERTELEN kapcsol\xc3\xb3\x64\xc3\xa1s!",
                      "Run the check again with --tls"}});
  }
  std::vector<Text> both = kSquid;
  both.insert(both.begin(), u"--both");
  cases.push_back({"both ways, squid for the proxy", kMysql9, both, false, 0, "ok", {"Summary: both ways work."}});
  // squid lets CONNECT through to the MySQL 9 ports only; MariaDB's is not one.
  cases.push_back({"squid refuses the port", "VelmorCheckCli-loopback", kSquid, false, 1, "proxy_denies_port",
                   {"\"HTTP/1.1 403 Forbidden\""}});
  for (const CliCase& tc : cases) Check(tc);
}

// Whether the platform's TLS is built in, asked of the program itself: a
// run with --tls against nothing says so in its failure.
bool TlsBuiltIn(std::string& why) {
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(90);
  const test::ProcessResult r =
      test::RunProcess(test::SiblingExecutable("VelmorCheckCli-mysql9-ca"), {u"--tls", u"--json"}, options);
  if (r.stdoutBytes.find("\"tls_unavailable\"") == std::string::npos) return true;
  why = "TLS is not built into this program";
  return false;
}

TEST(Mysql9ConsoleCheck, OverTls) {
  std::string why;
  if (!TlsBuiltIn(why)) GTEST_SKIP() << why;
  // Wine's SChannel offers no TLS 1.3: there the first server's version is
  // not checked, everything else is, and the test ends as a skip saying so.
  const bool checks13 = !test::RunningUnderWine();
  const std::string v13 = checks13 ? "TLSv1.3" : "TLSv1.";
  const std::vector<std::string> trusted = {"TLS handshake: TLSv1.",       "certificate: CN=localhost",
                                            "issuer: CN=VelmorCheck test CA", "names: localhost, 127.0.0.1",
                                            "verified against: the pinned CA", "result: trusted",
                                            "Login: accepted",              "Quit: session closed"};
  std::vector<CliCase> cases;
  for (const auto& [how, proxy] : {std::tuple{"direct", std::vector<Text>{}}, std::tuple{"through tinyproxy", kTinyproxy},
                                   std::tuple{"through squid", kSquid}}) {
    std::vector<Text> tls = proxy;
    tls.push_back(u"--tls");
    for (const bool flush : {true, false}) {
      CliCase tc{std::string("TLS 1.3, ") + (flush ? "full authentication, " : "fast authentication, ") + how,
                 "VelmorCheckCli-mysql9-ca", tls, flush, 0, "ok", trusted};
      tc.has.push_back("TLS handshake: " + v13);
      cases.push_back(tc);
    }
    CliCase secure{std::string("TLS 1.2 where clear logins are refused, ") + how, "VelmorCheckCli-mysql9-secure-ca",
                   tls, false, 0, "ok", trusted};
    secure.has.push_back("TLS handshake: TLSv1.2, ");
    cases.push_back(secure);
    // Built to require TLS: no option needed.
    cases.push_back({std::string("built with TLS required, ") + how, "VelmorCheckCli-mysql9-secure-tls", proxy, false,
                     0, "ok", trusted});
    // Without the pinned CA the system's store decides, and it does not
    // know the test CA: the issuer seen is named, nothing is logged in.
    cases.push_back({std::string("issuer not in the system's store, ") + how,
                     "VelmorCheckCli-mysql9",
                     tls,
                     false,
                     1,
                     "tls_intercepted",
                     {"TLS handshake: FAILED, the server's certificate was not accepted",
                      "issued by \"CN=VelmorCheck test CA\"", "verified against: the system's trust store",
                      "SHA-256: ", "Ask to exempt localhost:"}});
  }
  for (const CliCase& tc : cases) Check(tc);

  // The monitoring formats carry the handshake too.
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(90);
  const auto program = test::SiblingExecutable("VelmorCheckCli-mysql9-ca");
  const test::ProcessResult nagios = test::RunProcess(program, {u"--tls", u"--format", u"nagios", u"--lang", u"en"}, options);
  EXPECT_EQ(nagios.exitCode, 0) << nagios.stdoutBytes;
  EXPECT_NE(nagios.stdoutBytes.find("(" + v13), std::string::npos) << nagios.stdoutBytes;
  EXPECT_NE(nagios.stdoutBytes.find(" tls_handshake="), std::string::npos) << nagios.stdoutBytes;
  const test::ProcessResult prometheus = test::RunProcess(program, {u"--tls", u"--format", u"prometheus"}, options);
  EXPECT_EQ(prometheus.exitCode, 0) << prometheus.stdoutBytes;
  EXPECT_NE(prometheus.stdoutBytes.find("velmorcheck_tls_info{protocol=\"" + v13), std::string::npos)
      << prometheus.stdoutBytes;
  EXPECT_NE(prometheus.stdoutBytes.find("issuer=\"CN=VelmorCheck test CA\""), std::string::npos);
  EXPECT_NE(prometheus.stdoutBytes.find("velmorcheck_tls_certificate_not_after_timestamp_seconds "), std::string::npos);
  EXPECT_NE(prometheus.stdoutBytes.find("step=\"tls_handshake\""), std::string::npos);
  const test::ProcessResult json = test::RunProcess(program, {u"--tls", u"--json"}, options);
  EXPECT_NE(json.stdoutBytes.find("\"verifiedBy\": \"pinned_ca\""), std::string::npos) << json.stdoutBytes;
  EXPECT_NE(json.stdoutBytes.find("\"verdict\": \"trusted\""), std::string::npos) << json.stdoutBytes;
  ExpectNoSecret(nagios.stdoutBytes + prometheus.stdoutBytes + json.stdoutBytes);
  if (!checks13) GTEST_SKIP() << "TLS 1.3 not checked: Wine's SChannel offers the server TLS 1.2 only";
}

}  // namespace
}  // namespace velmor
