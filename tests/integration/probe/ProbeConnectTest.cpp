// dbclient-probe connect against Debian's MariaDB and tinyproxy on loopback
// (the velmor_peers fixture): what a person gets from the component when the
// connect string is all they control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/BuildSettings.h"
#include "common/Secret.h"
#include "data/CheckConnectString.h"
#include "tests/integration/PeerSettings.h"
#include "tests/support/Process.h"

namespace velmor {
namespace {

// Shorthand that turns the UTF-16 build settings and test constants into the 8-bit text the
// connect strings below are joined from.
std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

// The loopback account, as the check's base connect string names it: the
// password quoted as the grammar carries a ";" or a leading quote.
std::string Base(std::string_view database = {}) {
  // The fixture's account, host, database and port all come from the build settings, so each row
  // points at the same loopback MariaDB.
  const BuildSettings& b = GetBuildSettings();
  Secret password;
  // The password is quoted into a Secret and revealed only at the moment of joining, so the plain
  // value is never held in its own std::string.
  Adatok::AppendValue(password, b.dbPassword);
  // The Database value is the build's dbName unless a name is passed: Base("zideroraz_missing")
  // changes only that value, and the server then refuses the login with 1049.
  return "Provider Name=MySQL;User ID=" + Utf8(b.dbUser) + ";Password=" + Utf8(password.Reveal()) +
         ";Data Source=" + Utf8(b.serverHost) + ";Database=" +
         (database.empty() ? Utf8(b.dbName) : std::string(database)) +
         ";Port=" + std::to_string(b.serverPort) + ";Login Prompt=False";
}

// Builds the suffix appended to Base. User and password keys are added only when non-empty, so
// Proxy(kAuthProxyPort) sends no credentials, which the "proxy wants credentials" row relies on.
// Unlike Base's password, these values go in unquoted.
std::string Proxy(std::uint16_t port, std::string_view user = {}, std::string_view password = {}) {
  std::string s = ";Proxy Host Name=127.0.0.1;Proxy Port=" + std::to_string(port);
  if (!user.empty()) s += ";Proxy User Name=" + std::string(user);
  if (!password.empty()) s += ";Proxy Password=" + std::string(password);
  return s;
}

// A port on loopback that nobody listens on: bound by nothing in the fixture.
constexpr int kDeadPort = 38099;

// One row of the table. In every row, exit 0 pairs with "connected", 1 with "failed: " and 2 with
// "error: ", the last for text rejected before any connection.
struct ConnectCase {
  const char* name;
  std::string connectString;
  int exitCode;
  std::string outputStart;  // the probe's first line begins with this
};

// The wrong-password row is spelled out instead of built with Base, and its password is one of
// those RealPeersTable checks for. Proxy refusals match only up to "HTTP/1." so the version and
// status the proxy sends are not pinned.
std::vector<ConnectCase> Cases() {
  // The credentials the authenticating proxy accepts, also used to show a correct proxy login
  // succeeds.
  const std::string user = Utf8(test::kProxyUser);
  const std::string password = Utf8(test::kProxyPassword);
  return {
      {"direct login", Base(), 0, "connected"},
      {"wrong password", "Provider Name=MySQL;User ID=zideroraz;Password=Wrong-Kx8-pass;Data Source=" +
                             Utf8(GetBuildSettings().serverHost) + ";Database=" +
                             Utf8(GetBuildSettings().dbName) + ";Port=" +
                             std::to_string(GetBuildSettings().serverPort),
       1, "failed: server refused the login: 1045 (28000)"},
      {"unknown database", Base("zideroraz_missing"), 1, "failed: server refused the login: 1049 (42000)"},
      {"nobody listens on the port",
       "Provider Name=MySQL;Data Source=127.0.0.1;Port=" + std::to_string(kDeadPort), 1,
       "failed: connection to 127.0.0.1:" + std::to_string(kDeadPort) + " refused"},
      {"through the open proxy", Base() + Proxy(test::kOpenProxyPort), 0, "connected"},
      {"through the proxy with credentials", Base() + Proxy(test::kAuthProxyPort, user, password), 0,
       "connected"},
      {"proxy wants credentials", Base() + Proxy(test::kAuthProxyPort), 1, "failed: proxy answered: HTTP/1."},
      {"wrong proxy password", Base() + Proxy(test::kAuthProxyPort, user, "Wrong-Pz5-proxy"), 1,
       "failed: proxy answered: HTTP/1."},
      {"proxy allows CONNECT to 443 only", Base() + Proxy(test::kPort443ProxyPort), 1,
       "failed: proxy answered: HTTP/1."},
      {"proxy down", Base() + Proxy(kDeadPort), 1,
       "failed: connection to 127.0.0.1:" + std::to_string(kDeadPort) + " refused"},
      {"proxy host written with its port", Base() + ";Proxy Host Name=127.0.0.1:" +
                                               std::to_string(test::kOpenProxyPort),
       1, "failed: name lookup failed for 127.0.0.1:"},
      {"proxy without port goes to port 0", Base() + ";Proxy Host Name=127.0.0.1", 1, "failed: "},
      {"proxy settings without a host go direct",
       Base() + ";Proxy Port=" + std::to_string(kDeadPort) + ";Proxy User Name=u;Proxy Password=p", 0,
       "connected"},
      {"blank proxy host goes direct", Base() + ";Proxy Host Name=   ;Proxy Port=1", 0, "connected"},
      {"rejected text never reaches the network", Base() + ";Proxy Port=abc", 2,
       "error: Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value"},
  };
}

// Runs the sibling dbclient-probe once per row with the argument "connect", and the row's name
// marks any failure through SCOPED_TRACE.
TEST(ProbeConnect, RealPeersTable) {
  // Every password the table uses, the fixture's and the wrong ones alike. Each must be absent
  // from both streams in every row, successful logins included.
  const std::vector<std::string> secrets = {Utf8(GetBuildSettings().dbPassword),
                                            Utf8(test::kProxyPassword), "Wrong-Kx8-pass",
                                            "Wrong-Pz5-proxy"};
  for (const auto& tc : Cases()) {
    SCOPED_TRACE(tc.name);
    test::ProcessOptions options;
    // The connect string is handed over on stdin, not as an argument.
    options.stdinBytes = tc.connectString;
    const auto r = test::RunProcess(test::SiblingExecutable("dbclient-probe"), {u"connect"}, options);
    EXPECT_EQ(r.exitCode, tc.exitCode) << r.stdoutBytes << r.stderrBytes;
    // rfind with position 0 only matches at the start, so this is a prefix test on the probe's
    // first line.
    EXPECT_EQ(r.stdoutBytes.rfind(tc.outputStart, 0), 0u) << r.stdoutBytes;
    EXPECT_EQ(r.stdoutBytes.back(), '\n');
    for (const auto& secret : secrets) {
      EXPECT_EQ(r.stdoutBytes.find(secret), std::string::npos) << "password in the output";
      EXPECT_EQ(r.stderrBytes.find(secret), std::string::npos) << "password on stderr";
    }
  }
}

}  // namespace
}  // namespace velmor
