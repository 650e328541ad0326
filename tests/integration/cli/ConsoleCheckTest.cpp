// VelmorCheckCli as a process against real causes: MariaDB and tinyproxy
// (the velmor_peers fixture), scripted fault peers on loopback, a real HTTP
// server in MariaDB's place, a name that the hosts-only lookup does not
// know, and a port whose SYNs a network namespace of the test drops. Each
// row names the diagnosis, the rule, the exit code; no run prints a password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "common/BuildSettings.h"
#include "dbclient/proxy/Base64.h"
#include "tests/integration/PeerSettings.h"
#include "tests/integration/cli/JsonSyntax.h"
#include "tests/integration/cli/ScopedEnvironment.h"
#include "tests/support/Process.h"
#include "tests/unit/net/ScriptedPeer.h"

namespace velmor {
namespace {

using test::PeerAction;

const char* const kLoopback = "VelmorCheckCli-loopback";

// The loopback build's server port, as the reports name it.
std::string ServerPort() { return std::to_string(GetBuildSettings().serverPort); }

Text T(const std::string& utf8) { return FromUtf8(utf8); }
Text Port(unsigned port) { return T(std::to_string(port)); }

struct CliCase {
  const char* name;
  const char* program;
  std::vector<Text> args;
  std::string stdinBytes;
  int exitCode;
  std::string code;              // the diagnosis; empty for usage and help
  std::vector<std::string> has;  // in the English report (stdout and stderr)
  bool json = true;              // run a second time with --json
};

// The proxy's Basic credentials as they go with CONNECT.
std::string BasicCredentials() {
  const std::string pair = ToUtf8(test::kProxyUser) + ":" + ToUtf8(test::kProxyPassword);
  return std::string(db::proxy::EncodeBase64(std::span(reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size())).Reveal());
}

// Everything a run must never show: the accounts' and the proxy's passwords
// (also as the Base64 of the Basic credentials) and the test's wrong ones.
const std::vector<std::string>& Secrets() {
  static const std::vector<std::string> secrets = {
      ToUtf8(GetBuildSettings().dbPassword),
      ToUtf8(test::kProxyPassword),
      ToUtf8(test::kEd25519Password),
      VELMOR_CLI_TEST_BAD_PASSWORD,
      "Wrong-Qd4-proxy",
      "s3cret-tail",
      BasicCredentials(),
  };
  return secrets;
}

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

test::ProcessResult Run(const CliCase& tc, std::vector<Text> extra) {
  std::vector<Text> args = tc.args;
  args.insert(args.end(), extra.begin(), extra.end());
  test::ProcessOptions options;
  options.stdinBytes = tc.stdinBytes;
  options.timeout = std::chrono::seconds(90);
  return test::RunProcess(test::SiblingExecutable(tc.program), args, options);
}

void ExpectNoSecret(const std::string& output) {
  for (const std::string& secret : Secrets()) {
    EXPECT_EQ(output.find(secret), std::string::npos) << "a secret in the output:\n" << output;
  }
}

void Check(const CliCase& tc) {
  SCOPED_TRACE(tc.name);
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
  if (!tc.json || tc.code.empty()) return;

  const test::ProcessResult json = Run(tc, {u"--json"});
  EXPECT_EQ(json.exitCode, tc.exitCode);
  EXPECT_TRUE(test::JsonSyntax::Valid(json.stdoutBytes)) << json.stdoutBytes;
  EXPECT_NE(json.stdoutBytes.find("\n  \"diagnosis\": \"" + tc.code + "\""), std::string::npos) << json.stdoutBytes;
  EXPECT_NE(json.stdoutBytes.find("\"exitCode\": " + std::to_string(tc.exitCode)), std::string::npos);
  EXPECT_TRUE(json.stderrBytes.empty()) << json.stderrBytes;
  ExpectNoSecret(json.stdoutBytes + json.stderrBytes);
}

const std::vector<Text> kOpenProxy = {u"--proxy-host", u"127.0.0.1", u"--proxy-port", Port(test::kOpenProxyPort)};
const std::vector<Text> kAuthProxy = {u"--proxy-host", u"127.0.0.1", u"--proxy-port", Port(test::kAuthProxyPort)};

std::vector<Text> Plus(std::vector<Text> a, const std::vector<Text>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// MariaDB and tinyproxy on loopback (velmor_peers).
TEST(ConsoleCheckPeers, RealCauses) {
  const std::string proxyPassword = ToUtf8(test::kProxyPassword) + "\n";
  const std::string user = ToUtf8(test::kProxyUser);
  const CliCase cases[] = {
      {"direct login",
       kLoopback,
       {},
       "",
       0,
       "ok",
       {"Server's greeting: ", "Login: accepted", "Quit: session closed", "SIKERES kapcsol\xc3\xb3\x64\xc3\xa1s!",
        "IP c\xc3\xadm: 127.0.0.1 (ha n\xc3\xa9v megadhat\xc3\xb3, akkor localhost)"}},
      {"through the open proxy",
       kLoopback,
       kOpenProxy,
       "",
       0,
       "ok",
       {"Proxy's answer: HTTP/1.0 200", "SIKERES kapcsol\xc3\xb3\x64\xc3\xa1s!"}},
      // A long answer and an idle time through the tunnel, on the same session.
      {"a transfer and a hold through the open proxy",
       kLoopback,
       Plus(kOpenProxy, {u"--transfer", u"8M", u"--hold", u"1"}),
       "",
       0,
       "ok",
       {"Transfer: 838", " bytes in 128 rows, first row after ", "Idle session: still open after 1",
        "Quit: session closed", "pulled 838"}},
      {"the largest transfer directly",
       kLoopback,
       {u"--transfer", u"64M"},
       "",
       0,
       "ok",
       {" bytes in 1024 rows, first row after ", "Quit: session closed"}},
      {"both ways",
       kLoopback,
       Plus({u"--both"}, kOpenProxy),
       "",
       0,
       "ok",
       {"(1/2) Checking localhost:" + ServerPort(), "(2/2) Checking", "Summary: both ways work."}},
      {"wrong password: the account, not the network",
       "VelmorCheckCli-badpw",
       {},
       "",
       1,
       "login_refused",
       {"Login: FAILED, server error 1045", "SIKERTELEN kapcsol\xc3\xb3\x64\xc3\xa1s!",
        "Contact the maker (RAVEDEVURA)"}},
      {"unknown database",
       "VelmorCheckCli-nodb",
       {},
       "",
       1,
       "unknown_database",
       {"zideroraz_missing", "server error 1049"}},
      {"unknown database through the proxy", "VelmorCheckCli-nodb", kOpenProxy, "", 1, "unknown_database", {}},
      {"an auth method we do not speak", "VelmorCheckCli-ed25519", {}, "", 1, "unsupported_auth", {"ed25519"}},
      {"proxy wants credentials",
       kLoopback,
       kAuthProxy,
       "",
       1,
       "proxy_auth_required",
       {"Proxy's answer: FAILED, \"HTTP/1.0 407", "--proxy-user"}},
      {"proxy rejects the credentials",
       kLoopback,
       Plus(kAuthProxy, {u"--proxy-user", T(user), u"--proxy-password-stdin"}),
       "Wrong-Qd4-proxy\n",
       1,
       "proxy_auth_rejected",
       {"with Basic credentials"}},
      {"proxy accepts the credentials",
       kLoopback,
       Plus(kAuthProxy, {u"--proxy-user", T(user), u"--proxy-password-stdin"}),
       proxyPassword,
       0,
       "ok",
       {"Proxy's answer: HTTP/1.0 200"}},
      {"proxy allows CONNECT to 443 only",
       kLoopback,
       {u"--proxy-host", u"127.0.0.1", u"--proxy-port", Port(test::kPort443ProxyPort)},
       "",
       1,
       "proxy_denies_port",
       {"\"HTTP/1.0 403", "ConnectPort " + ServerPort(), "SSL_ports"}},
      {"refused port",
       "VelmorCheckCli-refused",
       {},
       "",
       1,
       "refused",
       {"TCP connection: FAILED, connection refused", "Allow outbound TCP from this computer to 127.0.0.1:"}},
      {"the proxy cannot reach the server",
       "VelmorCheckCli-refused",
       kOpenProxy,
       "",
       1,
       "proxy_upstream_failed",
       {"Allow outbound TCP from the proxy to 127.0.0.1:"}},
      {"nothing listens on the proxy port",
       kLoopback,
       {u"--proxy-host", u"127.0.0.1", u"--proxy-port", Port(VELMOR_CLI_TEST_REFUSED_PORT)},
       "",
       1,
       "proxy_unreachable",
       {"is the proxy port right?"}},
      {"a host without a port tries port 0, as the window does",
       kLoopback,
       {u"--proxy-host", u"127.0.0.1"},
       "",
       1,
       "proxy_unreachable",
       {"--proxy-port"}},
      {"a port that is not a number",
       kLoopback,
       {u"--proxy-host", u"127.0.0.1", u"--proxy-port", u"abc"},
       "",
       2,
       "settings_rejected",
       {"Invalid connection parameter value:\nProxy Port=abc\n'abc' is not a valid integer value"}},
      {"a ; in the password does not reveal its tail",
       kLoopback,
       Plus(kOpenProxy, {u"--proxy-user", u"u", u"--proxy-password-stdin"}),
       "x;s3cret-tail\n",
       2,
       "settings_rejected",
       {"Connection parameter name is unknown: ***"}},
      {"a password on the command line is refused unseen",
       kLoopback,
       {u"--proxy-password=s3cret-tail"},
       "",
       3,
       "",
       {"never taken from the command line"}},
      {"a stray word is not repeated",
       kLoopback,
       {u"--proxy-user", u"u", u"s3cret-tail"},
       "",
       3,
       "",
       {"parameter 3 is not an option"}},
      {"help", kLoopback, {u"--help"}, "", 0, "", {"Exit codes:"}},
  };
  for (const CliCase& tc : cases) Check(tc);
}

// The user's proxy from the system: https_proxy with credentials in the
// URL natively; under Wine, WinHTTP's machine proxy, which Wine takes from
// http_proxy. The credentials are used and never shown.
TEST(ConsoleCheckPeers, SystemProxy) {
#if defined(_WIN32)
  const std::string url = "127.0.0.1:" + std::to_string(test::kOpenProxyPort);
  const char* variable = "http_proxy";
#else
  const std::string url = "http://" + ToUtf8(test::kProxyUser) + ":" + ToUtf8(test::kProxyPassword) +
                          "@127.0.0.1:" + std::to_string(test::kAuthProxyPort) + "/";
  const char* variable = "https_proxy";
#endif
  const test::ScopedEnvironment env({{"https_proxy", std::nullopt},
                                     {"HTTPS_PROXY", std::nullopt},
                                     {"http_proxy", std::nullopt},
                                     {"HTTP_PROXY", std::nullopt},
                                     {"no_proxy", std::nullopt},
                                     {"NO_PROXY", std::nullopt},
                                     {variable, url}});
  Check({"system proxy", kLoopback, {u"--system-proxy"}, "", 0, "ok", {"Proxy's answer: HTTP/1.0 200"}});

#if !defined(_WIN32)
  const test::ScopedEnvironment bypass({{"no_proxy", "example.test,localhost"}});
  Check({"no_proxy names the server",
         kLoopback,
         {u"--system-proxy"},
         "",
         0,
         "ok",
         {"excludes localhost; the check connects directly"}});
#endif
}

// Proxy configuration scripts on loopback (pac-server), named as the
// system's own: libproxy runs them natively, WinHTTP under Wine.
std::string ScriptUrl(const char* name) {
  return "http://127.0.0.1:" + std::to_string(VELMOR_CLI_TEST_PAC_PORT) + "/" + name;
}

// Wine's WinHTTP (8.0) keeps only the first entry of a script's answer, and
// drops it unless it is a PROXY: "PROXY a:1; PROXY b:2; DIRECT" comes back as
// "a:1" alone. Windows hands the list on.
bool ResolverKeepsTheWholeList() {
#if defined(_WIN32)
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
#else
  return true;
#endif
}

TEST(ConsoleCheckScripts, TheAnswerIsTriedInOrder) {
  const std::string open = "127.0.0.1:" + std::to_string(test::kOpenProxyPort);
  const std::string dead = "127.0.0.1:" + std::to_string(VELMOR_CLI_TEST_REFUSED_PORT);
  const std::string window =
      "type 127.0.0.1 into \"Proxy host:\" and " + std::to_string(test::kOpenProxyPort) + " into \"Proxy port:\"";
  {
    const test::ScopedProxyScript script(ScriptUrl("maker.pac"));
    Check({"the script sends the server's host through the proxy",
           kLoopback,
           {u"--system-proxy"},
           "",
           0,
           "ok",
           {"the configuration script " + ScriptUrl("maker.pac"), ": \"PROXY " + open + "\"",
            "Proxy's answer: HTTP/1.0 200", "The way is open through PROXY " + open, window}});
    Check({"and every other host DIRECT",
           "VelmorCheckCli-byaddress",
           {u"--system-proxy"},
           "",
           0,
           "ok",
           {"answers for https://127.0.0.1:" + ServerPort() + "/: \"DIRECT\"", "Checking 127.0.0.1:" + ServerPort() +
            " (127.0.0.1) directly", "Start the window without /proxy"}});
  }
  const test::ScopedProxyScript script(ScriptUrl("dead-first.pac"));
  if (ResolverKeepsTheWholeList()) {
    // The check succeeds with a warning: the diagnosis that speaks for it
    // is the dead entry's.
    Check({"a dead proxy first: the next entry gets through",
           kLoopback,
           {u"--system-proxy"},
           "",
           0,
           "proxy_unreachable",
           {": \"PROXY " + dead + "; PROXY " + open + "; DIRECT\"", "(1/3) Checking", "through the proxy " + dead,
            "Diagnosis (proxy_unreachable)", "(2/3) Checking", "Proxy's answer: HTTP/1.0 200",
            "entry 2 of 3 (PROXY " + open + ") got through", window,
            "Warning: entry 1 of 3 (PROXY " + dead + ") did not get through (proxy_unreachable)"}});
    // --both beside the list: the direct way, then the entries, and the
    // summary weighs the direct way against the list as one way.
    Check({"--both with a dead proxy first",
           kLoopback,
           {u"--system-proxy", u"--both"},
           "",
           0,
           "proxy_unreachable",
           {"(1/4) Checking", "directly", "(2/4) Checking", "through the proxy " + dead, "(3/4) Checking",
            "entry 2 of 3 (PROXY " + open + ") got through", "Warning: entry 1 of 3", "Summary: both ways work."}});
    // The same verdict in the monitoring formats: through, with a warning.
    const auto run = [](std::vector<Text> args) {
      test::ProcessOptions options;
      options.timeout = std::chrono::seconds(90);
      return test::RunProcess(test::SiblingExecutable(kLoopback), args, options);
    };
    const test::ProcessResult nagios = run({u"--system-proxy", u"--format", u"nagios", u"--lang", u"en"});
    EXPECT_EQ(nagios.exitCode, 1) << nagios.stdoutBytes;
    EXPECT_EQ(nagios.stdoutBytes.rfind("VELMORCHECK WARNING - ", 0), 0u) << nagios.stdoutBytes;
    EXPECT_NE(nagios.stdoutBytes.find("PROXY " + open + " got through after PROXY " + dead +
                                      " failed: proxy_unreachable: "),
              std::string::npos)
        << nagios.stdoutBytes;
    const test::ProcessResult metrics = run({u"--system-proxy", u"--format", u"prometheus"});
    EXPECT_EQ(metrics.exitCode, 0) << metrics.stdoutBytes;
    EXPECT_NE(metrics.stdoutBytes.find("\nvelmorcheck_success 1\n"), std::string::npos) << metrics.stdoutBytes;
    EXPECT_NE(metrics.stdoutBytes.find("\nvelmorcheck_proxy_entries_failed 1\n"), std::string::npos)
        << metrics.stdoutBytes;
    const test::ProcessResult json = run({u"--system-proxy", u"--json"});
    EXPECT_NE(json.stdoutBytes.find("\n  \"state\": \"warning\",\n"), std::string::npos) << json.stdoutBytes;
  } else {
    Check({"a dead proxy first: Wine answers with it alone",
           kLoopback,
           {u"--system-proxy"},
           "",
           1,
           "proxy_unreachable",
           {"the configuration script " + ScriptUrl("dead-first.pac"), ": \"PROXY " + dead + "\"",
            "through the proxy " + dead}});
  }
}

// A script that cannot be fetched or run is the cause itself, named with
// its URL; no attempt is made.
TEST(ConsoleCheckScripts, AScriptThatCannotBeUsed) {
  for (const char* name : {"missing.pac", "broken.pac"}) {
    const test::ScopedProxyScript script(ScriptUrl(name));
    const std::string missing = std::string(name) == "missing.pac" ? "it cannot be fetched" : "";
    Check({name,
           kLoopback,
           {u"--system-proxy"},
           "",
           1,
           "proxy_script_failed",
           {"the configuration script " + ScriptUrl(name) + " (", "cannot be used: " + missing,
            "Make the script " + ScriptUrl(name) + " reachable"}});
  }
}

// Fault peers in this process, as the proxy: what tinyproxy will not do.
TEST(ConsoleCheckFaultPeers, ThroughAScriptedProxy) {
  struct FaultCase {
    const char* name;
    std::vector<PeerAction> script;
    std::string code;
    std::vector<std::string> has;
  };
  const FaultCase cases[] = {
      {"only NTLM and Negotiate",
       {PeerAction::ReadUntil("\r\n\r\n"),
        PeerAction::Send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
                         "Proxy-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n"),
        PeerAction::Close()},
       "proxy_auth_unsupported",
       {"NTLM and Negotiate (Kerberos) are not supported"}},
      {"an HTTP server answers through the tunnel",
       {PeerAction::ReadUntil("\r\n\r\n"),
        PeerAction::Send("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 400 Bad Request\r\n\r\n"),
        PeerAction::Close()},
       "not_mysql",
       {"it answered like an HTTP server: \"HTTP/1.1 400 Bad\""}},
      {"not an HTTP proxy",
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send("SSH-2.0-OpenSSH_9.2p1\r\n"), PeerAction::Close()},
       "proxy_not_http",
       {"there is no HTTP proxy on that port"}},
      {"the proxy's gateway fails",
       {PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send("HTTP/1.1 502 Bad Gateway\r\n\r\n"), PeerAction::Close()},
       "proxy_upstream_failed",
       {"\"HTTP/1.1 502 Bad Gateway\""}},
  };
  for (const FaultCase& fc : cases) {
    test::ScriptedPeer peer(fc.script);
    Check({fc.name,
           kLoopback,
           {u"--proxy-host", u"127.0.0.1", u"--proxy-port", Port(peer.Port())},
           "",
           1,
           fc.code,
           fc.has,
           false});
  }
}

// Needs tests/integration/peers/isolated/run: only the hosts file answers.
TEST(ConsoleCheckNames, NameNotFound) {
  if (std::getenv("VELMOR_NAMES_NOT_ISOLATED") != nullptr) {
    GTEST_SKIP() << "name lookups are not isolated (needs root and unshare): no query may leave this machine";
  }
  Check({"the server's name",
         "VelmorCheckCli-noname",
         {},
         "",
         1,
         "name_not_found",
         {"Name lookup: FAILED, the name does not exist", "velmor-missing.invalid"}});
  Check({"the proxy's name",
         kLoopback,
         {u"--proxy-host", u"velmor-proxy.invalid", u"--proxy-port", u"3128"},
         "",
         1,
         "proxy_unreachable",
         {"The proxy's name velmor-proxy.invalid cannot be resolved"}});
}

// A real HTTP server (python3 -m http.server, fixture velmor_cli_http) where
// MariaDB should be: it waits for a request, so no greeting ever comes.
TEST(ConsoleCheckHttpServer, InPlaceOfMySql) {
  Check({"HTTP server on the MySQL port",
         "VelmorCheckCli-http",
         {},
         "",
         1,
         "no_greeting",
         {"TCP connection: 127.0.0.1:", "Server's greeting: FAILED, no answer within 15 s", "HTTP or TLS service"},
         false});
}

// SYNs to the port are dropped in the test's own network namespace
// (netns-drop): the real 15-s connect limit runs out.
TEST(ConsoleCheckDropped, FirewallDropsTheConnection) {
  if (const char* missing = std::getenv("VELMOR_NETNS_MISSING")) {
    GTEST_SKIP() << "needs a network namespace of its own (netns-drop as root): " << missing;
  }
  if (std::getenv("VELMOR_NETNS") == nullptr) GTEST_SKIP() << "run through tests/integration/cli/netns-drop";
  Check({"dropped",
         "VelmorCheckCli-dropped",
         {},
         "",
         1,
         "no_answer",
         {"TCP connection: FAILED, no answer within 15 s", "silently discards"},
         false});
}

}  // namespace
}  // namespace velmor
