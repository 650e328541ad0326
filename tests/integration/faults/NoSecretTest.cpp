// No password in anything the programs print: dbclient-probe connect and
// the console check, run through the paths where a password is closest to
// the output (a wrong database password, a wrong proxy password, a proxy
// that wants credentials, settings that split a password) against scripted
// peers that echo what they were sent back in their refusals. The parse
// probe's settings dump is the one place that shows passwords, and it is not
// run here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/BuildSettings.h"
#include "tests/support/Process.h"
#include "tests/unit/net/MysqlBytes.h"
#include "tests/unit/net/ScriptedPeer.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor {
namespace {

using test::PeerAction;
namespace proto = db::protocol::testing;

// Each secret is a distinct string the programs have no other reason to print, so finding it
// anywhere in their output counts as a leak.
const std::string kDbPassword = "Vk8-echo-db-Hs3";
const std::string kProxyUser = "tunnel";
const std::string kProxyPassword = "Pw6-echo-proxy-Tn2";

// RFC 4648 Base64 of user:password, independent of the client's encoder.
std::string BasicToken(const std::string& user, const std::string& password) {
  // Index i holds the Base64 character for the 6-bit value i.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string in = user + ":" + password;
  std::string out;
  // Each group of up to three input bytes becomes four characters; missing bytes in the last group
  // are read as zero. Example: "ab" gives v = 0x616200, whose 6-bit parts 24, 22, 8 map to "YWI",
  // and the fourth slot becomes '=' to make "YWI=".
  for (std::size_t i = 0; i < in.size(); i += 3) {
    unsigned v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = (v << 8) | (i + k < in.size() ? static_cast<unsigned>(static_cast<unsigned char>(in[i + k])) : 0u);
    }
    // have counts the real bytes in this group; k <= have emits have + 1 characters and pads the
    // rest with '=', so one trailing byte ends in "==".
    const std::size_t have = std::min<std::size_t>(3, in.size() - i);
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= have ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

// The console check takes its database password from the build settings, so the test checks for
// that compiled-in value rather than one it chooses.
std::string CliDbPassword() { return ToUtf8(GetBuildSettings().dbPassword); }

// Both passwords, the Basic token a proxy request would carry, the build's database password, and
// the tail that the split cases cut off a password.
std::vector<std::string> Secrets() {
  return {kDbPassword, kProxyPassword, BasicToken(kProxyUser, kProxyPassword), CliDbPassword(),
          "Sp1-split-tail-Gm5"};
}

// Frames the payload with the protocol test helper and turns the bytes into a string that a
// PeerAction can send.
std::string Packet(std::uint8_t seq, const proto::Bytes& payload) {
  const proto::Bytes framed = proto::Packet(seq, payload);
  return std::string(framed.begin(), framed.end());
}

// Refusals that repeat the secrets the peer was sent (or, for a server
// behind a proxy that shares its logs, could have seen).
std::string EchoingErr(const std::string& password, const std::string& proxyPassword = {}) {
  // Sequence number 2 follows the greeting (0) and the client's login packet (1); a program that
  // prints this message as received would show the password.
  std::string text = "Access denied for user 'zideroraz'@'127.0.0.1' (using password: " + password + ")";
  if (!proxyPassword.empty()) text += " via tunnel:" + proxyPassword;
  return Packet(2, proto::ErrPayload(1045, "28000", text));
}
// The password appears in the status line, the realm, and also as a Basic token in a header.
std::string Echoing407() {
  const std::string token = BasicToken(kProxyUser, kProxyPassword);
  return "HTTP/1.1 407 Credentials " + kProxyUser + ":" + kProxyPassword + " refused\r\nX-Seen: Basic " + token +
         "\r\nProxy-Authenticate: Basic realm=\"" + kProxyPassword + "\"\r\n\r\n";
}

enum class Program { probe, cli, cli_json };

struct Path {
  const char* name;
  Program program;
  std::vector<PeerAction> script;  // the peer: proxy for the console check, as the route says for the probe
  std::string connectString;       // the probe's; {port} is the peer's
};

std::vector<Path> Paths() {
  const std::string account = "Provider Name=MySQL;User ID=zideroraz;Password=" + kDbPassword + ";Database=d";
  const std::string direct = account + ";Data Source=127.0.0.1;Port={port}";
  const std::string viaProxy = account + ";Data Source=db.velmor.test;Port=3306;Proxy Host Name=127.0.0.1;Proxy Port={port}";
  const std::string withUser = viaProxy + ";Proxy User Name=" + kProxyUser + ";Proxy Password=" + kProxyPassword;
  // Appends the MySQL login exchange after any proxy steps in before: greet, read the client's
  // login packet, then send answer.
  const auto login = [](std::vector<PeerAction> before, const std::string& answer) {
    before.push_back(PeerAction::Send(test::kGreeting));
    before.push_back(PeerAction::ReadPacket());
    before.push_back(PeerAction::Send(answer));
    return before;
  };
  // Reads the proxy request header up to its blank line before the peer replies.
  const PeerAction request = PeerAction::ReadUntil("\r\n\r\n");
  const std::string k200 = "HTTP/1.1 200 OK\r\n\r\n";
  // Paths with an empty script leave the peer idle, so those cases exercise only how the program
  // handles and reports the connect string.
  std::vector<Path> paths = {
      {"probe: wrong database password, echoed", Program::probe, login({}, EchoingErr(kDbPassword)), direct},
      {"probe: wrong database password through the proxy, echoed", Program::probe,
       login({request, PeerAction::Send(k200)}, EchoingErr(kDbPassword, kProxyPassword)), withUser},
      {"probe: wrong proxy password, echoed", Program::probe, {request, PeerAction::Send(Echoing407())}, withUser},
      {"probe: proxy wants credentials", Program::probe,
       {request, PeerAction::Send("HTTP/1.0 407 Proxy Authentication Required\r\n"
                                  "Proxy-Authenticate: Basic realm=\"velmor\"\r\n\r\n")},
       viaProxy},
      {"probe: junk that starts with the password", Program::probe,
       {request, PeerAction::Send(kProxyPassword + " " + BasicToken(kProxyUser, kProxyPassword) + "\r\n")}, withUser},
      {"probe: a greeting that carries the token", Program::probe,
       {request, PeerAction::Send(k200 + "garbage " + BasicToken(kProxyUser, kProxyPassword))}, withUser},
      {"probe: success", Program::probe, login({request, PeerAction::Send(k200)}, test::kLoginOk), withUser},
      {"probe: a ; splits the proxy password", Program::probe, {},
       viaProxy + ";Proxy User Name=u;Proxy Password=Sp1-split;Sp1-split-tail-Gm5"},
      {"probe: a ; and = split the password", Program::probe, {}, direct + ";Password=x;Sp1-split-tail-Gm5=1"},
      {"probe: a password under an unknown key", Program::probe, {},
       direct + ";Proxy Passwort=Sp1-split-tail-Gm5"},
  };
  // Each console path runs once as text and once with --json. Its connectString stays empty
  // because the console is set up through arguments.
  for (Program p : {Program::cli, Program::cli_json}) {
    paths.push_back({"console: wrong proxy password, echoed", p, {request, PeerAction::Send(Echoing407())}, ""});
    paths.push_back({"console: login refused, echoing the account's password", p,
                     login({request, PeerAction::Send(k200)}, EchoingErr(CliDbPassword(), kProxyPassword)), ""});
    paths.push_back({"console: success", p, login({request, PeerAction::Send(k200)}, test::kLoginOk), ""});
  }
  return paths;
}

// Replaces every occurrence, searching again from the start after each one.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
  return text;
}

// Each path gets a fresh peer on its own port, so no script is shared between runs.
TEST(NoSecret, InAnythingTheProgramsPrint) {
  for (const Path& path : Paths()) {
    SCOPED_TRACE(path.name);
    test::ScriptedPeer peer(path.script);
    const std::string port = std::to_string(peer.Port());
    test::ProcessOptions options;
    options.timeout = std::chrono::seconds(90);
    test::ProcessResult r;
    if (path.program == Program::probe) {
      // The probe reads its connect string from stdin, with {port} set to this peer's port.
      options.stdinBytes = Replace(path.connectString, "{port}", port);
      r = test::RunProcess(test::SiblingExecutable("dbclient-probe"), {u"connect", u"5000", u"2000"}, options);
      // Refusals are expected, so any exit code from 0 to 2 passes; only the output is judged.
      EXPECT_TRUE(r.exitCode >= 0 && r.exitCode <= 2) << r.exitCode;
    } else {
      // The proxy password goes in on stdin, as --proxy-password-stdin asks, so it never appears
      // among the arguments.
      options.stdinBytes = kProxyPassword + "\n";
      std::vector<Text> args = {u"--lang=en", u"--proxy-host", u"127.0.0.1", u"--proxy-port", FromUtf8(port),
                                u"--proxy-user", FromUtf8(kProxyUser), u"--proxy-password-stdin"};
      if (path.program == Program::cli_json) args.push_back(u"--json");
      r = test::RunProcess(test::SiblingExecutable("VelmorCheckCli-loopback"), args, options);
      EXPECT_TRUE(r.exitCode >= 0 && r.exitCode <= 3) << r.exitCode;
    }
    // A run that timed out has incomplete output, so the whole test stops here.
    ASSERT_FALSE(r.timedOut);
    // Empty stdout would make the absence of a secret meaningless, so each program must report
    // something.
    EXPECT_FALSE(r.stdoutBytes.empty());
    // Every secret is checked on every path, including secrets that path never sent.
    for (const std::string& secret : Secrets()) {
      EXPECT_EQ(r.stdoutBytes.find(secret), std::string::npos) << "a password on stdout:\n" << r.stdoutBytes;
      EXPECT_EQ(r.stderrBytes.find(secret), std::string::npos) << "a password on stderr:\n" << r.stderrBytes;
    }
  }
}

}  // namespace
}  // namespace velmor
