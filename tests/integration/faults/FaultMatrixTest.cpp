// The fault matrix: dbclient-probe connect, the real process (native, or
// under Wine in the Windows build), against scripted peers on loopback that
// misbehave the way proxies and servers in a customer's network do. Every
// row must end cleanly: the probe's one verdict line naming the stage and
// the cause, its exit status, within the row's bound, with no crash, no
// sanitizer report and no password in anything it prints.
//
// Rows run side by side (each has its own peer on its own port). The silent
// rows use a shortened read limit through the probe's options, all but one,
// which waits for the program's own 15 s.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/faults/FirstClient.h"
#include "tests/support/Process.h"
#include "tests/unit/crypto/TestKeys.h"
#include "tests/unit/net/MysqlBytes.h"
#include "tests/unit/net/ScriptedPeer.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using db::protocol::testing::Bytes;
using db::protocol::testing::GreetingFields;
using test::PeerAction;
using test::ScriptedPeer;
namespace proto = db::protocol::testing;

// Distinctive secrets: none may appear in anything the probe prints.
const std::string kDbPassword = "Qz7-fault-db-Vn4";
const std::string kProxyUser = "tunnel";
const std::string kProxyPassword = "Jm3-fault-proxy-Rc8";

// RFC 4648 Base64, written here rather than taken from the client, so that
// the Basic header the peers check is computed independently.
std::string Base64(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto byte = [&in](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(in[k])); };
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  if (const std::size_t rest = in.size() - i; rest > 0) {
    unsigned v = byte(i) << 16;
    if (rest == 2) v |= byte(i + 1) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// `length` bytes of a repeated, recognisable pattern.
std::string Repeat(const std::string& pattern, std::size_t length) {
  std::string out;
  while (out.size() < length) out += pattern;
  out.resize(length);
  return out;
}

const std::string kLongProxyUser = Repeat("Long-user-Kd4.", 400);
const std::string kLongProxyPassword = Repeat("Long-secret-Xw9!", 600);

std::vector<std::string> Secrets() {
  return {kDbPassword, kProxyPassword, Base64(kProxyUser + ":" + kProxyPassword), kLongProxyPassword,
          Base64(kLongProxyUser + ":" + kLongProxyPassword)};
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
std::string Packet(std::uint8_t seq, const Bytes& payload) { return Str(proto::Packet(seq, payload)); }
std::string Packet(std::uint8_t seq, const std::string& payload) {
  return Packet(seq, Bytes(payload.begin(), payload.end()));
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
  return text;
}

// How the probe reaches the peer.
enum class Route {
  direct,            // the peer is the server
  proxy,             // the peer is a proxy, no credentials
  proxy_with_user,   // the peer is a proxy, Basic credentials of tunnel
  long_credentials,  // the peer is a proxy, a 400-byte user and a 600-byte password
};

// The probe's limits for the row, and the bound it must end within.
enum class Timing {
  quick,   // the peer acts at once: read limit 2 s, never reached
  silent,  // the peer goes quiet: read limit 1 s, which must end the attempt
  real,    // the program's own 15 s, which must end the attempt
  quit,    // a login that succeeds: read limit 20 s, which Disconnect must not wait for
};

std::chrono::milliseconds ReadLimit(Timing t) {
  switch (t) {
    case Timing::quick:
      return 2000ms;
    case Timing::silent:
      return 1000ms;
    case Timing::real:
      return 15000ms;
    case Timing::quit:
      return 20000ms;
  }
  return 0ms;
}

struct Row {
  std::string name;
  Route route = Route::direct;
  std::vector<PeerAction> script;
  int exitCode = 1;
  std::string line;  // the probe's output begins with this; {port} is the peer's port
  Timing timing = Timing::quick;
  std::string request;        // when set: the peer received exactly these bytes first
  std::string connectString;  // when set: used instead of the route's; {port} is the peer's port
  bool noConnection = false;  // the peer must never see a connection
  std::string receivedEnd;    // when set: the last bytes the peer received
};

const std::string kRequest10 = "CONNECT db.velmor.test:3306 HTTP/1.0\r\n\r\n";
std::string RequestWithUser(const std::string& user, const std::string& password) {
  return "CONNECT db.velmor.test:3306 HTTP/1.1\r\nProxy-Authorization: Basic " + Base64(user + ":" + password) +
         "\r\n\r\n";
}

std::string ConnectString(Route route, std::uint16_t port) {
  const std::string account = "Provider Name=MySQL;User ID=zideroraz;Password=" + kDbPassword +
                              ";Database=zideroraz_db;Login Prompt=False";
  if (route == Route::direct) return account + ";Data Source=127.0.0.1;Port=" + std::to_string(port);
  std::string s =
      account + ";Data Source=db.velmor.test;Port=3306;Proxy Host Name=127.0.0.1;Proxy Port=" + std::to_string(port);
  if (route == Route::proxy_with_user) s += ";Proxy User Name=" + kProxyUser + ";Proxy Password=" + kProxyPassword;
  if (route == Route::long_credentials) {
    s += ";Proxy User Name=" + kLongProxyUser + ";Proxy Password=" + kLongProxyPassword;
  }
  return s;
}

// --- What the peers do ----------------------------------------------------

PeerAction Send(std::string bytes) { return PeerAction::Send(std::move(bytes)); }
PeerAction ReadRequest() { return PeerAction::ReadUntil("\r\n\r\n"); }
PeerAction ReadPacket() { return PeerAction::ReadPacket(); }
PeerAction Close() { return PeerAction::Close(); }

const std::string k200 = "HTTP/1.1 200 Connection established\r\n\r\n";
const std::string k407 =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"velmor\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";

// A MySQL 8 greeting offering caching_sha2_password.
std::string Sha2Greeting() { return Packet(0, proto::GreetingPayload(GreetingFields{})); }
const Bytes kScramble = proto::FromHex("3132333435363738393a3b3c3d3e3f4041424344");

std::string MoreData(std::uint8_t seq, const std::string& data) { return Packet(seq, "\x01" + data); }

// The MariaDB greeting, the login read and an OK: a whole successful login.
std::vector<PeerAction> Login(std::vector<PeerAction> before = {}) {
  before.push_back(Send(test::kGreeting));
  before.push_back(ReadPacket());
  before.push_back(Send(test::kLoginOk));
  return before;
}

// caching_sha2_password's full authentication up to the server's public key,
// which is `key`.
std::vector<PeerAction> FullAuthWithKey(const std::string& key) {
  return {Send(Sha2Greeting()), ReadPacket(), Send(MoreData(2, "\x04")), ReadPacket(), Send(MoreData(4, key))};
}

class Table {
 public:
  Row& Add(std::string name, Route route, std::vector<PeerAction> script, int exitCode, std::string line,
           Timing timing = Timing::quick, std::string request = {}) {
    Row r;
    r.name = std::move(name);
    r.route = route;
    r.script = std::move(script);
    r.exitCode = exitCode;
    r.line = std::move(line);
    r.timing = timing;
    r.request = std::move(request);
    rows_.push_back(std::move(r));
    return rows_.back();
  }
  std::vector<Row> Take() { return std::move(rows_); }

 private:
  std::vector<Row> rows_;
};

// Connect strings the client rejects or cannot use: nothing reaches the network.
void AddBadSettings(Table& t) {
  const std::string p = "{port}";
  struct Bad {
    const char* name;
    std::string text;
    int exitCode;
    std::string line;
  };
  const Bad bad[] = {
      {"proxy port not a number", "Data Source=127.0.0.1;Port=" + p + ";Proxy Host Name=127.0.0.1;Proxy Port=80x", 2,
       "error: Invalid connection parameter value:\r\nProxy Port=80x\r\n'80x' is not a valid integer value\n"},
      {"proxy port of blanks", "Data Source=127.0.0.1;Port=" + p + ";Proxy Host Name=127.0.0.1;Proxy Port=   ", 2,
       "error: Invalid connection parameter value:\r\nProxy Port=\r\n'' is not a valid integer value\n"},
      {"unknown key", "Data Source=127.0.0.1;Port=" + p + ";Proxy Hostname=127.0.0.1", 2,
       "error: Connection parameter name is unknown: Proxy Hostname\n"},
      {"; inside the proxy host",
       "Provider Name=MySQL;Data Source=x;Port=3306;Proxy Host Name=127.0.0.1;foo;Proxy Port=" + p, 2,
       "error: Connection parameter name is unknown: foo\n"},
      {"repeated key", "Data Source=127.0.0.1;Port=" + p + ";PORT=" + p, 2,
       "error: Connection parameter cannot be added twice: PORT\n"},
      {"key missing", "Data Source=127.0.0.1;Port=" + p + "; =1", 2, "error: Connection parameter name missing\n"},
      {"server port above 65535", "Provider Name=MySQL;Data Source=127.0.0.1;Port=" + p + "0000", 1,
       "failed: server port " + p + "0000 is outside 0..65535\n"},
      {"proxy port above 65535",
       "Provider Name=MySQL;Data Source=x;Port=1;Proxy Host Name=127.0.0.1;Proxy Port=$10000", 1,
       "failed: proxy port 65536 is outside 0..65535\n"},
      {"server name the request line cannot carry",
       "Provider Name=MySQL;Data Source=db\x01x;Port=3306;Proxy Host Name=127.0.0.1;Proxy Port=" + p, 1,
       "failed: the server host name contains blanks or control characters, which a CONNECT request cannot carry\n"},
      {"no provider", "Data Source=127.0.0.1;Port=" + p, 1, "failed: No provider name is set for the connection\n"},
  };
  for (const Bad& b : bad) {
    Row& r = t.Add(std::string("bad settings: ") + b.name, Route::direct, {}, b.exitCode, b.line);
    r.connectString = b.text;
    r.noConnection = true;
  }
}

void AddProxyRows(Table& t) {
  // Long Basic credentials: the peer checks the exact header.
  t.Add("400-byte proxy user, 600-byte password, 407", Route::long_credentials,
        {ReadRequest(), Send(k407), Close()}, 1,
        "failed: proxy answered: HTTP/1.1 407 Proxy Authentication Required\n", Timing::quick,
        RequestWithUser(kLongProxyUser, kLongProxyPassword));
  t.Add("400-byte proxy user, 600-byte password, 200 and a login", Route::long_credentials,
        Login({ReadRequest(), Send(k200)}), 0, "connected\n", Timing::quick,
        RequestWithUser(kLongProxyUser, kLongProxyPassword));

  t.Add("silent proxy", Route::proxy, {ReadRequest()}, 1,
        "failed: no answer from 127.0.0.1:{port} within 1 s (waiting for the proxy's reply)\n", Timing::silent,
        kRequest10);
  t.Add("407 without credentials", Route::proxy, {ReadRequest(), Send(k407), Close()}, 1,
        "failed: proxy answered: HTTP/1.1 407 Proxy Authentication Required\n", Timing::quick, kRequest10);
  t.Add("407 with credentials sent", Route::proxy_with_user, {ReadRequest(), Send(k407), Close()}, 1,
        "failed: proxy answered: HTTP/1.1 407 Proxy Authentication Required\n", Timing::quick,
        RequestWithUser(kProxyUser, kProxyPassword));
  // Only 200 opens the tunnel, not another 2xx.
  for (const char* status : {"400 Bad Request", "403 Forbidden", "405 Method Not Allowed", "502 Bad Gateway",
                             "204 No Content", "201 Created"}) {
    t.Add(std::string("status ") + status, Route::proxy,
          {ReadRequest(), Send(std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\n\r\n" + test::kGreeting)},
          1, std::string("failed: proxy answered: HTTP/1.1 ") + status + "\n");
  }
  t.Add("junk instead of a status line", Route::proxy, {ReadRequest(), Send("SSH-2.0-OpenSSH_9.2p1\r\n")}, 1,
        "failed: proxy's reply is not HTTP: \"SSH-2.0-OpenSSH_9.2p1\\x0d\\x0a\"\n");
  t.Add("HTTP without a status code", Route::proxy, {ReadRequest(), Send("HTTP/1.1 OK\r\n\r\n")}, 1,
        "failed: proxy's reply has no valid status line: \"HTTP/1.1 OK\"\n");
  std::string head = "HTTP/1.1 200 OK\r\nX-Pad: ";
  head.append(1021 - head.size() - 4, 'p');
  t.Add("header over 1020 bytes", Route::proxy, {ReadRequest(), Send(head + "\r\n\r\n" + test::kGreeting)}, 1,
        "failed: proxy's reply header did not end within 1020 bytes\n");
  t.Add("close mid-header", Route::proxy, {ReadRequest(), Send("HTTP/1.1 200 OK\r\nVia: 1.1 mid"), Close()}, 1,
        "failed: connection to proxy 127.0.0.1:{port} closed before the reply's header ended\n");
  t.Add("NUL inside the status code", Route::proxy,
        {ReadRequest(), Send(std::string("HTTP/1.1 2\0" "0 OK\r\n\r\n", 19))}, 1,
        "failed: proxy's reply has no valid status line: \"HTTP/1.1 2 0 OK\"\n");
  // Only the first twelve characters are judged: a NUL further on is not.
  t.Add("NUL in a header line of a 200", Route::proxy,
        Login({ReadRequest(), Send(std::string("HTTP/1.1 200 OK\r\nX-Odd: a\0b\r\n\r\n", 31))}), 0, "connected\n");
  t.Add("200 with Content-Length (ignored)", Route::proxy,
        Login({ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")}), 0, "connected\n");
  t.Add("200 with Transfer-Encoding (ignored)", Route::proxy,
        Login({ReadRequest(), Send("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")}), 0, "connected\n");
  t.Add("greeting in the same read as the 200", Route::proxy_with_user,
        {ReadRequest(), Send(k200 + test::kGreeting), ReadPacket(), Send(test::kLoginOk)}, 0, "connected\n",
        Timing::quick, RequestWithUser(kProxyUser, kProxyPassword));
}

// The greeting cut at each field's end (and inside each longer field),
// framed whole so that only the greeting's own fields can tell.
void AddGreetingCuts(Table& t) {
  const Bytes full = proto::GreetingPayload(GreetingFields{});  // "8.0.36", caching_sha2_password
  struct Cut {
    std::size_t at;
    const char* where;
  };
  const Cut cuts[] = {
      {1, "after the protocol version"},
      {4, "inside the server version"},
      {8, "after the server version"},
      {10, "inside the connection id"},
      {12, "after the connection id"},
      {16, "inside the first scramble part"},
      {20, "after the first scramble part"},
      {21, "after the filler"},
      {22, "inside the capability flags"},
      {23, "after the capability flags"},
      {24, "after the character set"},
      {25, "inside the status flags"},
      {26, "after the status flags"},
      {28, "after the upper capability flags"},
      {29, "after the scramble length"},
      {34, "inside the reserved bytes"},
      {39, "after the reserved bytes"},
      {45, "inside the second scramble part"},
      {52, "after the second scramble part"},
      {60, "inside the plugin name"},
      {full.size() - 1, "before the plugin name's NUL"},
  };
  for (const Cut& c : cuts) {
    t.Add(std::string("greeting cut ") + c.where + " (" + std::to_string(c.at) + " bytes)", Route::direct,
          {Send(Packet(0, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.at))))}, 1,
          "failed: protocol error: the greeting");
  }
}

void AddServerRows(Table& t) {
  t.Add("silent server", Route::direct, {}, 1,
        "failed: no answer from 127.0.0.1:{port} within 1 s (waiting for the server's greeting)\n", Timing::silent);
  t.Add("silent server, the program's own limit", Route::direct, {}, 1,
        "failed: no answer from 127.0.0.1:{port} within 15 s (waiting for the server's greeting)\n", Timing::real);
  t.Add("empty packet", Route::direct, {Send(std::string("\0\0\0\0", 4))}, 1,
        "failed: protocol error: the server sent an empty packet\n");
  t.Add("cut header", Route::direct, {Send(std::string("\x4a\x00", 2)), Close()}, 1,
        "failed: connection to 127.0.0.1:{port} closed while waiting for the server's greeting\n");
  t.Add("end of stream mid-payload", Route::direct, {Send(test::kGreeting.substr(0, 60)), Close()}, 1,
        "failed: connection to 127.0.0.1:{port} closed while waiting for the server's greeting\n");
  t.Add("wrong sequence id on the greeting", Route::direct,
        {Send(test::kGreeting.substr(0, 3) + "\x01" + test::kGreeting.substr(4))}, 1,
        "failed: protocol error: packet out of order: sequence id 1, expected 0\n");
  t.Add("wrong sequence id on the OK", Route::direct,
        {Send(test::kGreeting), ReadPacket(), Send(Packet(3, proto::OkPayload()))}, 1,
        "failed: protocol error: packet out of order: sequence id 3, expected 2\n");
  AddGreetingCuts(t);
  GreetingFields v9;
  v9.protocolVersion = 9;
  t.Add("protocol version 9", Route::direct, {Send(Packet(0, proto::GreetingPayload(v9)))}, 1,
        "failed: protocol error: the greeting states protocol version 9; this client speaks version 10\n");
  t.Add("unknown first byte after the login", Route::direct,
        {Send(test::kGreeting), ReadPacket(), Send(Packet(2, std::string("\x42xyz")))}, 1,
        "failed: protocol error: unexpected packet of type 0x42 where OK or ERR was due\n");
  t.Add("greeting is ERR 1040 without SQL state", Route::direct,
        {Send(Packet(0, proto::ErrPayload(1040, "", "Too many connections"))), Close()}, 1,
        "failed: server refused the connection: 1040 Too many connections\n");
  t.Add("short ERR", Route::direct, {Send(Packet(0, std::string("\xff\x10", 2)))}, 1,
        "failed: protocol error: the ERR packet of 2 bytes is too short to hold an error code\n");
  GreetingFields longScramble;
  longScramble.scrambleLengthField = 80;  // 72 bytes stated for the second part
  t.Add("scramble length past the end", Route::direct, {Send(Packet(0, proto::GreetingPayload(longScramble)))}, 1,
        "failed: protocol error: the greeting's scramble runs past the end of the packet");
  Bytes noNul = proto::GreetingPayload(GreetingFields{});
  noNul.pop_back();
  t.Add("plugin name without its NUL", Route::direct, {Send(Packet(0, noNul))}, 1,
        "failed: protocol error: the greeting's auth plugin name is not NUL-terminated\n");
  t.Add("stated payload of 16 MiB", Route::direct, {Send(std::string("\xff\xff\xff\x00\x0a" "8.0", 8))}, 1,
        "failed: protocol error: the server announced a packet of 16777215 bytes, over the limit of 65536 bytes");
}

void AddAuthRows(Table& t) {
  t.Add("switch to an unknown method", Route::direct,
        {Send(test::kGreeting), ReadPacket(), Send(Packet(2, proto::SwitchPayload("client_ed25519", kScramble)))}, 1,
        "failed: the server asked for the authentication method client_ed25519, which this client does not "
        "support\n");
  t.Add("switch to a clear-text method", Route::direct,
        {Send(test::kGreeting), ReadPacket(), Send(Packet(2, proto::SwitchPayload("mysql_clear_password", {})))}, 1,
        "failed: the server asked for mysql_clear_password, which would send the password in clear text; refused\n");
  t.Add("second switch", Route::direct,
        {Send(test::kGreeting), ReadPacket(), Send(Packet(2, proto::SwitchPayload("caching_sha2_password", kScramble))),
         ReadPacket(), Send(Packet(4, proto::SwitchPayload("mysql_native_password", kScramble)))},
        1, "failed: protocol error: the server asked for a second authentication method switch\n");
  t.Add("switch after more data", Route::direct,
        {Send(Sha2Greeting()), ReadPacket(), Send(MoreData(2, "\x03")),
         Send(Packet(3, proto::SwitchPayload("mysql_native_password", kScramble)))},
        1, "failed: protocol error: the server asked for an authentication method switch after more data\n");
  t.Add("lone 0xFE", Route::direct, {Send(test::kGreeting), ReadPacket(), Send(Packet(2, std::string("\xfe")))}, 1,
        "failed: the server asked for mysql_old_password (pre-4.1 password hashing), which this client refuses\n");
  t.Add("fast-auth OK followed by more data", Route::direct,
        {Send(Sha2Greeting()), ReadPacket(),
         Send(MoreData(2, "\x03") + Packet(3, proto::OkPayload()) + Packet(4, proto::OkPayload()))},
        1, "failed: protocol error: 11 bytes arrived after the final OK\n");
  std::vector<PeerAction> refused = FullAuthWithKey(velmor::testing::FixtureRsaKey().publicPem);
  refused.push_back(ReadPacket());
  refused.push_back(Send(Packet(6, proto::ErrPayload(1045, "28000", "Access denied for user 'zideroraz'@'h'"))));
  t.Add("full auth answered by ERR", Route::direct, refused, 1,
        "failed: server refused the login: 1045 (28000) Access denied for user 'zideroraz'@'h'\n");
  t.Add("public key that is junk", Route::direct, FullAuthWithKey("-----BEGIN PUBLIC KEY-----\nnot base64 at all\n"),
        1, "failed: cannot encrypt the password for the server: ");
  // Announced whole, sent only as far as the client can care: a peer thread
  // blocked in a 2 MB send to a client that has left does not always wake
  // under Wine.
  std::vector<PeerAction> longKey =
      FullAuthWithKey(Repeat("-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n", 2 << 20));
  longKey.back().bytes.resize(70000);
  t.Add("public key 2 MB long", Route::direct, longKey, 1,
        "failed: protocol error: the server announced a packet of 2097153 bytes, over the limit of 65536 bytes");
  t.Add("public key that is not RSA", Route::direct, FullAuthWithKey(velmor::testing::kEcPublicPem), 1,
        "failed: cannot encrypt the password for the server: ");
  t.Add("ERR with a client-range code", Route::direct,
        {Send(test::kGreeting), ReadPacket(), Send(test::LoginErr(2013, "HY000", "Lost connection to server"))}, 1,
        "failed: server refused the login: 2013 (HY000) Lost connection to server\n");
  t.Add("OK whose length-encoded fields run past the end", Route::direct,
        {Send(test::kGreeting), ReadPacket(), Send(Packet(2, std::string("\x00\xfc\x01", 3)))}, 1,
        "failed: protocol error: the OK packet ends inside the affected rows\n");

  // Disconnect after a login: none of these is a failure, none waits.
  std::vector<PeerAction> err = Login();
  err.push_back(ReadPacket());
  err.push_back(Send(Packet(1, proto::ErrPayload(1047, "08S01", "Unknown command"))));
  t.Add("after COM_QUIT an ERR", Route::direct, err, 0, "connected\n", Timing::quit).receivedEnd = test::kComQuit;
  std::vector<PeerAction> close = Login();
  close.push_back(ReadPacket());
  close.push_back(Close());
  t.Add("after COM_QUIT an immediate close", Route::direct, close, 0, "connected\n", Timing::quit).receivedEnd =
      test::kComQuit;
  t.Add("after COM_QUIT silence", Route::direct, Login(), 0, "connected\n", Timing::quit).receivedEnd =
      test::kComQuit;
}

std::vector<Row> Rows() {
  Table t;
  AddBadSettings(t);
  AddProxyRows(t);
  AddServerRows(t);
  AddAuthRows(t);
  return t.Take();
}

struct Outcome {
  test::ProcessResult process;
  Clock::duration took{};
  std::uint16_t port = 0;
  bool peerConnected = false;
  std::string received;
  std::string error;  // the row could not be run at all
};

Outcome RunRow(const Row& row) {
  Outcome o;
  try {
    ScriptedPeer peer(row.script);
    o.port = peer.Port();
    test::ProcessOptions options;
    options.stdinBytes = Replace(row.connectString.empty() ? ConnectString(row.route, peer.Port()) : row.connectString,
                                 "{port}", std::to_string(peer.Port()));
    options.timeout = 90s;
    std::vector<Text> args = {u"connect"};
    if (row.timing != Timing::real) {
      args.push_back(u"5000");
      args.push_back(FromUtf8(std::to_string(ReadLimit(row.timing).count())));
    }
    const auto start = Clock::now();
    o.process = test::RunProcess(test::SiblingExecutable("dbclient-probe"), args, options);
    o.took = Clock::now() - start;
    if (row.noConnection) {
      // Had the probe connected, its connection would be queued ahead of
      // the marker's, and the peer (first client only) would record that one.
      if (!test::SendFirstClientMarker(peer.Port())) throw std::runtime_error("no marker connection to the peer");
      o.received = peer.Received(10s);
      o.peerConnected = o.received != test::kFirstClientMarker;
    } else {
      o.received = peer.Received(3000ms);
      o.peerConnected = peer.ClientConnected();
    }
  } catch (const std::exception& e) {
    o.error = e.what();
  }
  return o;
}

// Every row, a few at a time, each outcome in its row's place.
std::vector<Outcome> RunAll(const std::vector<Row>& rows) {
  std::vector<Outcome> outcomes(rows.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      for (std::size_t k; (k = next++) < rows.size();) {
        outcomes[k] = RunRow(rows[k]);
        // A row that hangs shows by its absence.
        std::printf("  %5.1f s  %s\n", std::chrono::duration<double>(outcomes[k].took).count(), rows[k].name.c_str());
        std::fflush(stdout);
      }
    });
  }
  for (auto& w : workers) w.join();
  return outcomes;
}

void Check(const Row& row, const Outcome& o) {
  SCOPED_TRACE(row.name);
  ASSERT_TRUE(o.error.empty()) << o.error;
  const test::ProcessResult& r = o.process;
  ASSERT_FALSE(r.timedOut) << "the probe hung";
  EXPECT_EQ(r.exitCode, row.exitCode) << r.stdoutBytes << r.stderrBytes;
  // One line: the verdict, nothing after it.
  EXPECT_EQ(r.stdoutBytes.rfind(Replace(row.line, "{port}", std::to_string(o.port)), 0), 0u) << r.stdoutBytes;
  ASSERT_FALSE(r.stdoutBytes.empty());
  EXPECT_EQ(r.stdoutBytes.back(), '\n');
  // No crash, no sanitizer report, no complaint of any kind.
  EXPECT_EQ(r.stderrBytes, "");
  for (const auto& secret : Secrets()) {
    EXPECT_EQ(r.stdoutBytes.find(secret), std::string::npos) << "a password in the output: " << r.stdoutBytes;
    EXPECT_EQ(r.stderrBytes.find(secret), std::string::npos) << "a password on stderr";
  }
  if (!row.request.empty()) {
    EXPECT_EQ(o.received.substr(0, row.request.size()), row.request);
  }
  if (!row.receivedEnd.empty()) {
    ASSERT_GE(o.received.size(), row.receivedEnd.size());
    EXPECT_EQ(o.received.substr(o.received.size() - row.receivedEnd.size()), row.receivedEnd);
  }
  if (row.noConnection) {
    EXPECT_FALSE(o.peerConnected) << "the probe connected before rejecting its settings";
  }

  // Generous bounds: they catch a hang or a limit that does not hold, not
  // slowness (a process starts slowly under Wine).
  const auto limit = ReadLimit(row.timing);
  switch (row.timing) {
    case Timing::quick:
      EXPECT_LT(o.took, limit + 30s);
      break;
    case Timing::silent:
      EXPECT_GE(o.took, limit);
      EXPECT_LT(o.took, limit + 30s);
      break;
    case Timing::real:
      EXPECT_GE(o.took, limit);
      EXPECT_LT(o.took, limit + 10s);
      break;
    case Timing::quit:
      EXPECT_LT(o.took, limit) << "Disconnect waited for the server";
      break;
  }
}

TEST(FaultMatrix, Table) {
  const std::vector<Row> rows = Rows();
  const auto start = Clock::now();
  const std::vector<Outcome> outcomes = RunAll(rows);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
  for (std::size_t i = 0; i < rows.size(); ++i) Check(rows[i], outcomes[i]);
  std::printf("fault matrix: %zu rows in %lld s\n", rows.size(), static_cast<long long>(took.count()));
}

// Three ways the first connection fails, told apart: a name that does not
// exist, a port nobody listens on, a SYN that is never answered. They need a
// network namespace of the test's own (netns-drop: SYNs to one port dropped,
// names from the hosts file only).
TEST(FaultMatrix, NameRefusedDropped) {
  if (const char* missing = std::getenv("VELMOR_NETNS_MISSING")) {
    GTEST_SKIP() << "needs a network namespace of its own (netns-drop as root): " << missing;
  }
  if (std::getenv("VELMOR_NETNS") == nullptr) GTEST_SKIP() << "run through tests/integration/cli/netns-drop";
  const std::string refused = std::to_string(test::peer::UnusedLoopbackPort());
  const std::string dropped = std::to_string(VELMOR_FAULTS_DROP_PORT);
  const std::string account = "Provider Name=MySQL;User ID=zideroraz;Password=" + kDbPassword + ";Database=x";
  const std::string viaProxy = account + ";Data Source=db.velmor.test;Port=3306;Proxy User Name=" + kProxyUser +
                               ";Proxy Password=" + kProxyPassword;
  struct Case {
    const char* name;
    std::string connectString;
    std::string line;
  };
  const Case cases[] = {
      {"name not found", account + ";Data Source=velmor-missing.invalid;Port=3306",
       "failed: name lookup failed for velmor-missing.invalid: "},
      {"refused", account + ";Data Source=127.0.0.1;Port=" + refused,
       "failed: connection to 127.0.0.1:" + refused + " refused\n"},
      {"dropped", account + ";Data Source=127.0.0.1;Port=" + dropped,
       "failed: no answer from 127.0.0.1:" + dropped + " within 1.5 s\n"},
      {"proxy name not found", viaProxy + ";Proxy Host Name=proxy-missing.invalid;Proxy Port=8080",
       "failed: name lookup failed for proxy-missing.invalid: "},
      {"proxy refused", viaProxy + ";Proxy Host Name=127.0.0.1;Proxy Port=" + refused,
       "failed: connection to 127.0.0.1:" + refused + " refused\n"},
      {"proxy dropped", viaProxy + ";Proxy Host Name=127.0.0.1;Proxy Port=" + dropped,
       "failed: no answer from 127.0.0.1:" + dropped + " within 1.5 s\n"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProcessOptions options;
    options.stdinBytes = c.connectString;
    const auto start = Clock::now();
    const auto r =
        test::RunProcess(test::SiblingExecutable("dbclient-probe"), {u"connect", u"1500", u"1000"}, options);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.exitCode, 1) << r.stdoutBytes << r.stderrBytes;
    EXPECT_EQ(r.stdoutBytes.rfind(c.line, 0), 0u) << r.stdoutBytes;
    EXPECT_EQ(r.stderrBytes, "");
    for (const auto& secret : Secrets()) {
      EXPECT_EQ(r.stdoutBytes.find(secret), std::string::npos);
    }
    EXPECT_LT(took, 30s);
    lines.push_back(r.stdoutBytes);
  }
  // Name, refused and dropped say three different things.
  EXPECT_NE(lines[0], lines[1]);
  EXPECT_NE(lines[1], lines[2]);
  EXPECT_NE(lines[0], lines[2]);
}

}  // namespace
}  // namespace velmor
