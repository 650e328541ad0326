/*
 * Drives LoginMachine through whole logins and failures. Converse relays bytes between the machine
 * and FakeMySqlServer, feeding each server write whole or one byte at a time, and collects
 * everything the client wrote so tests can check that the password never goes out in clear.
 * Table-driven tests cover each authentication method and switch path, server refusals, the TLS
 * upgrade, a captured real exchange replayed byte for byte, and a list of malformed or hostile
 * server scripts. Each script must end in one failed step with the expected stage, cause and
 * message, and with nothing to send.
 */
#include "dbclient/protocol/LoginMachine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dbclient/protocol/Capabilities.h"
#include "tests/unit/crypto/TestKeys.h"
#include "tests/unit/protocol/FakeMySqlServer.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor::db::protocol {
namespace {

using namespace testing;

// As a chunk size this exceeds any write, so Converse hands over each server write in one piece.
constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

// std::search finds an empty needle at once; excluding it keeps an empty password from counting as
// leaked.
bool Contains(std::span<const std::uint8_t> haystack, std::string_view needle) {
  return !needle.empty() &&
         std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

struct Conversation {
  MachineStep last;
  Bytes clientWrote;  // everything the client sent, for secrecy checks
};

// Runs a login against the fake server, handing the server's bytes to the
// machine `chunk` bytes at a time (each piece in its own exact-size buffer).
Conversation Converse(LoginMachine& machine, FakeMySqlServer& server, std::size_t chunk) {
  Conversation c;
  Bytes pending = server.Greeting();
  // Sixteen rounds bound the exchange, so a machine that never finishes fails the test instead of
  // looping.
  for (int round = 0; round < 16; ++round) {
    Bytes toSend;
    for (std::size_t at = 0; at < pending.size(); at += chunk) {
      HeapBytes piece{std::span(pending).subspan(at, std::min(chunk, pending.size() - at))};
      // Each piece's reply bytes are gathered into toSend until the server's write is used up.
      c.last = machine.Feed(piece.Span());
      toSend.insert(toSend.end(), c.last.toSend.begin(), c.last.toSend.end());
      if (c.last.kind != StepKind::need_more) {
        // Anything but need_more ends the login, and that must happen at the write's last byte;
        // leftover bytes mean the machine stopped early.
        EXPECT_EQ(at + piece.Size(), pending.size()) << "the machine stopped before the server's last byte";
        c.clientWrote.insert(c.clientWrote.end(), toSend.begin(), toSend.end());
        return c;
      }
    }
    // The fake only speaks when written to, so a round that ends with nothing to send while the
    // machine still needs more would wait forever.
    if (toSend.empty()) {
      ADD_FAILURE() << "the machine waits for bytes the server will never send";
      return c;
    }
    c.clientWrote.insert(c.clientWrote.end(), toSend.begin(), toSend.end());
    // The fake answers every complete client packet of the round in one write, which becomes the
    // next round's input.
    pending = server.OnClient(toSend);
  }
  ADD_FAILURE() << "no end to the conversation";
  return c;
}

LoginParams Params(const FakeServerConfig& config, std::string password) {
  // An empty pinned key leaves full authentication to ask the server for its key.
  return LoginParams{config.user, std::move(password), config.database, ""};
}

TEST(LoginMachine, LogsInThroughEachMethodAndPath) {
  struct Case {
    const char* name;
    std::string greetingPlugin;
    std::string accountPlugin;
    bool cached;
    bool pinKey;
    std::vector<std::string> events;
    // Matches FakeServerConfig's default; only the MySQL 5.1 case clears CLIENT_PLUGIN_AUTH.
    std::uint32_t capabilities = 0xDFFFF7FF;
  };
  const std::vector<Case> cases = {
      {"native", "mysql_native_password", "mysql_native_password", false, false, {"ok"}},
      {"caching_sha2 fast path", "caching_sha2_password", "caching_sha2_password", true, false, {"fast auth", "ok"}},
      {"caching_sha2 full, key asked for",
       "caching_sha2_password",
       "caching_sha2_password",
       false,
       false,
       {"full auth requested", "key request", "full auth", "ok"}},
      {"caching_sha2 full, pinned key",
       "caching_sha2_password",
       "caching_sha2_password",
       false,
       true,
       {"full auth requested", "full auth", "ok"}},
      {"switch from caching_sha2 to native", "caching_sha2_password", "mysql_native_password", false, false,
       {"switch", "ok"}},
      {"switch from native to caching_sha2, then full",
       "mysql_native_password",
       "caching_sha2_password",
       false,
       false,
       {"switch", "full auth requested", "key request", "full auth", "ok"}},
      {"unknown default method: start native, then switch",
       "client_ed25519",
       "caching_sha2_password",
       true,
       false,
       {"switch", "fast auth", "ok"}},
      // MySQL 8 and 9 also play it for an account that does not exist.
      {"switch to sha256_password, key asked for",
       "caching_sha2_password",
       "sha256_password",
       false,
       false,
       {"switch", "key request", "full auth", "ok"}},
      {"switch to sha256_password, pinned key", "caching_sha2_password", "sha256_password", false, true,
       {"switch", "full auth", "ok"}},
      {"sha256_password as the default: start native, then switch",
       "sha256_password",
       "sha256_password",
       false,
       true,
       {"switch", "full auth", "ok"}},
      {"server without auth plugins (MySQL 5.1)",
       "",
       "mysql_native_password",
       false,
       false,
       {"ok"},
       0xDFFFF7FF & ~kClientPluginAuth},
  };
  for (const Case& tc : cases) {
    // Each case runs once with whole server writes and once byte by byte, so the machine must
    // resume correctly from any split.
    for (std::size_t chunk : {kWhole, std::size_t{1}}) {
      SCOPED_TRACE(std::string(tc.name) + (chunk == 1 ? ", byte by byte" : ", whole writes"));
      FakeServerConfig config;
      config.greetingPlugin = tc.greetingPlugin;
      config.accountPlugin = tc.accountPlugin;
      config.cached = tc.cached;
      config.capabilities = tc.capabilities;
      LoginParams params = Params(config, config.password);
      // A pinned copy of the server's key lets the client encrypt without asking, which drops "key
      // request" from the expected events.
      if (tc.pinKey) params.pinnedPublicKeyPem = config.key.publicPem;
      FakeMySqlServer server(config);
      LoginMachine machine(params);
      Conversation c = Converse(machine, server, chunk);
      EXPECT_EQ(c.last.kind, StepKind::done) << c.last.failure.clientMessage;
      EXPECT_EQ(machine.State(), LoginState::done);
      // The fake's event list pins the exact path: the switch, fast or full authentication, the
      // key request and the outcome.
      EXPECT_EQ(server.events, tc.events);
      EXPECT_EQ(server.fault, "");
      // Bits the client announced but the server's flags lack survive this mask and fail the
      // check.
      EXPECT_EQ(server.Login().capabilities & ~tc.capabilities, 0u) << "announced what the server lacks";
      EXPECT_FALSE(Contains(c.clientWrote, config.password)) << "the password went out in clear";
      // decryptedPassword stays empty on paths without an RSA step, so the comparison runs only
      // where the fake decrypted something.
      if (!server.decryptedPassword.empty()) {
        EXPECT_EQ(server.decryptedPassword, config.password);
      }
    }
  }
}

TEST(LoginMachine, WrongPasswordOrDatabaseEndsInTheServersError) {
  struct Case {
    const char* name;
    std::string accountPlugin;
    bool cached;
    std::string database;
    std::uint16_t code;
    const char* message;
  };
  const Case cases[] = {
      {"native", "mysql_native_password", false, "zideroraz_db", 1045,
       "server refused the login: 1045 (28000) Access denied for user 'zideroraz'@'localhost' (using password: YES)"},
      {"caching_sha2 fast", "caching_sha2_password", true, "zideroraz_db", 1045,
       "server refused the login: 1045 (28000) Access denied"},
      {"caching_sha2 full", "caching_sha2_password", false, "zideroraz_db", 1045,
       "server refused the login: 1045 (28000) Access denied"},
      {"unknown database", "mysql_native_password", false, "other_db", 1049,
       "server refused the login: 1049 (42000) Unknown database 'other_db'"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeServerConfig config;
    // Greeting and account use the same method, so no switch happens and the first proof decides.
    config.accountPlugin = config.greetingPlugin = tc.accountPlugin;
    config.cached = tc.cached;
    FakeMySqlServer server(config);
    const std::string wrong = "Wrong-pw-77";
    // Against the right database the password is wrong. Against the other database the password is
    // right, so the 1049 comes from the database check alone.
    LoginParams params{config.user, tc.database == config.database ? wrong : config.password, tc.database, ""};
    LoginMachine machine(params);
    Conversation c = Converse(machine, server, kWhole);
    ASSERT_EQ(c.last.kind, StepKind::failed);
    const ConnectFailure& f = c.last.failure;
    EXPECT_EQ(f.stage, Stage::login);
    EXPECT_EQ(f.cause, Cause::server_error);
    EXPECT_EQ(f.serverErrorCode, tc.code);
    // rfind from position 0 can only match at the start, so this checks that the client message
    // begins with the expected text.
    EXPECT_EQ(f.clientMessage.rfind(tc.message, 0), 0u) << f.clientMessage;
    EXPECT_EQ(f.clientMessage.find(wrong), std::string::npos);
    // A refused login leaves nothing to send.
    EXPECT_TRUE(c.last.toSend.empty());
  }
}

TEST(LoginMachine, EmptyPasswordLogsIn) {
  for (const char* plugin : {"mysql_native_password", "caching_sha2_password"}) {
    SCOPED_TRACE(plugin);
    FakeServerConfig config;
    config.accountPlugin = config.greetingPlugin = plugin;
    config.password = "";
    FakeMySqlServer server(config);
    LoginMachine machine(Params(config, ""));
    // The fake treats an empty proof or a lone NUL as a password-less login and accepts it only
    // when its own password is empty, as here.
    EXPECT_EQ(Converse(machine, server, kWhole).last.kind, StepKind::done);
  }
}

// The real MariaDB exchange replayed: our login request carries the same
// proof libmariadb sent, and the server's real OK ends the login.
TEST(LoginMachine, ReplaysTheCapturedMariaDbLogin) {
  // The greeting names mysql_native_password, so the login request alone must carry the proof,
  // which is compared with the captured bytes.
  LoginMachine machine({"velmor", mariadb::kPassword, "velmor_db", ""});
  // Before any byte there is no greeting to show, and the stage is still the greeting.
  EXPECT_EQ(machine.ServerGreeting(), nullptr);
  EXPECT_EQ(machine.CurrentStage(), Stage::greeting);

  HeapBytes greeting(FromHex(mariadb::kGreeting));
  MachineStep step = machine.Feed(greeting.Span());
  ASSERT_EQ(step.kind, StepKind::need_more) << step.failure.clientMessage;
  EXPECT_EQ(machine.State(), LoginState::send_login);
  EXPECT_EQ(machine.CurrentStage(), Stage::login);
  ASSERT_NE(machine.ServerGreeting(), nullptr);
  EXPECT_EQ(machine.ServerGreeting()->serverVersion, "5.5.5-10.11.19-MariaDB-0+deb12u1");
  EXPECT_EQ(machine.ServerGreeting()->connectionId, 8u);
  EXPECT_EQ(machine.ServerGreeting()->authPluginName, "mysql_native_password");

  ASSERT_GE(step.toSend.size(), 4u);
  EXPECT_EQ(step.toSend[3], 1);  // sequence id after the greeting's 0
  // subspan(4) drops the packet header; ParseClientLogin throws on a missing field or on extra
  // bytes.
  ClientLogin login = ParseClientLogin(std::span(step.toSend).subspan(4));
  EXPECT_EQ(login.authResponse, FromHex(mariadb::kNativeResponse));
  EXPECT_EQ(login.user, "velmor");
  EXPECT_EQ(login.database, "velmor_db");
  EXPECT_EQ(login.plugin, "mysql_native_password");
  EXPECT_EQ(login.characterSet, kUtf8mb4GeneralCi);
  // Only what both sides support, and never TLS, compression or LOCAL INFILE.
  EXPECT_EQ(login.capabilities, kClientLongFlag | kClientConnectWithDb | kClientProtocol41 | kClientTransactions |
                                    kClientSecureConnection | kClientPluginAuth);

  HeapBytes ok(FromHex(mariadb::kLoginOk));
  step = machine.Feed(ok.Span());
  EXPECT_EQ(step.kind, StepKind::done) << step.failure.clientMessage;
  EXPECT_TRUE(step.toSend.empty());
}

TEST(LoginMachine, NeverAsksForTlsCompressionOrLocalFiles) {
  FakeServerConfig config;
  // Every flag is offered, so any bit the client leaves clear is its own choice.
  config.capabilities = 0xFFFFFFFF;
  config.accountPlugin = config.greetingPlugin = "mysql_native_password";
  FakeMySqlServer server(config);
  LoginMachine machine(Params(config, config.password));
  ASSERT_EQ(Converse(machine, server, kWhole).last.kind, StepKind::done);
  const std::uint32_t caps = server.Login().capabilities;
  EXPECT_EQ(caps & (kClientSsl | kClientCompress | kClientLocalFiles), 0u);
  // CLIENT_DEPRECATE_EOF and the length-encoded auth data flag stay off as well.
  EXPECT_EQ(caps & (kClientDeprecateEof | kClientPluginAuthLenencData), 0u);
}

// Over TLS: the SSLRequest after the greeting, the driver secures the
// connection, then the login with CLIENT_SSL in sequence 2; the password
// the full authentication needs goes as it is (NUL-terminated) inside TLS,
// for caching_sha2_password and sha256_password alike, with no key asked for.
TEST(LoginMachine, LogsInInsideTls) {
  // The quote and the semicolon in the password must reach the server as raw bytes.
  const std::string password = "Tls-pw;7\"x";
  const Bytes scramble(20, 0x41);
  struct Case {
    const char* name;
    Bytes serverAnswer;  // to the login, sequence 3
  };
  const Case cases[] = {
      {"caching_sha2 full authentication", Packet(3, FromHex("0104"))},
      {"switch to sha256_password", Packet(3, SwitchPayload("sha256_password", scramble))},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The fifth field asks for TLS. A pinned key is set, yet no key is used inside TLS, as the
    // bytes below show.
    LoginParams params{"zideroraz", password, "zideroraz_db", velmor::testing::kFixtureRsaPublicPem, true};
    LoginMachine machine(params);
    GreetingFields g;
    g.capabilities |= kClientSsl;
    // With TLS asked for and offered, the greeting yields the SSLRequest and a secure step, not
    // the login.
    MachineStep step = machine.Feed(Packet(0, GreetingPayload(g)));
    ASSERT_EQ(step.kind, StepKind::secure) << step.failure.clientMessage;
    EXPECT_EQ(machine.CurrentStage(), Stage::tls_handshake);
    // Protocol::SSLRequest: 32 bytes, sequence 1, CLIENT_SSL, the filler zero.
    ASSERT_EQ(step.toSend.size(), 4u + 32u);
    EXPECT_EQ(Bytes(step.toSend.begin(), step.toSend.begin() + 4), FromHex("20000001"));
    std::uint32_t caps = 0;
    // Reads the first four payload bytes as the little-endian capability flags.
    for (int i = 3; i >= 0; --i) caps = caps << 8 | step.toSend[static_cast<std::size_t>(4 + i)];
    EXPECT_NE(caps & kClientSsl, 0u);
    EXPECT_EQ(caps & (kClientCompress | kClientLocalFiles), 0u);
    // Offsets 9 to 31 of the 32-byte payload, which are toSend 13 to 35, are the 23 filler bytes.
    EXPECT_TRUE(std::all_of(step.toSend.begin() + 13, step.toSend.end(), [](std::uint8_t b) { return b == 0; }));

    // An empty Feed stands for the driver's report that TLS is up, and the machine answers it with
    // the login.
    step = machine.Feed({});  // TLS is on
    ASSERT_EQ(step.kind, StepKind::need_more) << step.failure.clientMessage;
    ASSERT_GE(step.toSend.size(), 8u);
    EXPECT_EQ(step.toSend[3], 2) << "the login's sequence id";
    // CLIENT_SSL is 0x800, so it sits in the second capability byte, toSend[5].
    EXPECT_NE(step.toSend[4 + 1] & (kClientSsl >> 8), 0) << "the login repeats CLIENT_SSL";

    step = machine.Feed(tc.serverAnswer);
    ASSERT_EQ(step.kind, StepKind::need_more) << step.failure.clientMessage;
    Bytes expected = Ascii(password);
    expected.push_back(0);
    // The password goes as its bytes plus a NUL in sequence 4, whichever of the two answers came.
    EXPECT_EQ(step.toSend, Packet(4, expected));

    // The OK is sequence 5, one past the password packet.
    step = machine.Feed(Packet(5, OkPayload()));
    EXPECT_EQ(step.kind, StepKind::done) << step.failure.clientMessage;
  }
}

// Asked for TLS, the attempt stops at the greeting when TLS is not offered,
// and a server that speaks before the TLS handshake breaks the protocol:
// nothing is sent either way.
TEST(LoginMachine, TlsRefusals) {
  LoginParams params{"zideroraz", std::string("pw"), "zideroraz_db", "", true};
  {
    LoginMachine machine(params);
    // A default greeting lacks CLIENT_SSL, so a login that asks for TLS stops at the greeting.
    const MachineStep step = machine.Feed(Packet(0, GreetingPayload(GreetingFields{})));  // no CLIENT_SSL
    ASSERT_EQ(step.kind, StepKind::failed);
    EXPECT_EQ(step.failure.stage, Stage::tls_handshake);
    EXPECT_EQ(step.failure.cause, Cause::tls_not_offered);
    EXPECT_TRUE(step.toSend.empty());
  }
  {
    LoginMachine machine(params);
    GreetingFields g;
    g.capabilities |= kClientSsl;
    // An OK arriving with the greeting, before the TLS handshake, is the violation, and no
    // SSLRequest is sent.
    const MachineStep step = machine.Feed(Concat({Packet(0, GreetingPayload(g)), Packet(1, OkPayload())}));
    ASSERT_EQ(step.kind, StepKind::failed);
    EXPECT_EQ(step.failure.cause, Cause::protocol_violation);
    EXPECT_TRUE(step.toSend.empty());
  }
}

// Server scripts that must end in a clean failure at their last write, and
// not before it. Every write is fed to the machine whole.
struct FaultCase {
  const char* name;
  std::vector<Bytes> writes;
  Stage stage;
  Cause cause;
  const char* message;  // part of the client message
  // Passed as the machine's fourth parameter; empty means no pinned key.
  std::string pinnedKey = "";
};

Bytes NativeGreeting() {
  GreetingFields g;
  g.pluginName = "mysql_native_password";
  return Packet(0, GreetingPayload(g));
}

Bytes Sha2Greeting() { return Packet(0, GreetingPayload(GreetingFields{})); }

// A default greeting changed in one field, for the greeting faults below.
Bytes Greeting(void (*change)(GreetingFields&)) {
  GreetingFields g;
  change(g);
  return Packet(0, GreetingPayload(g));
}

// A 4.0-era greeting: it ends after the lower capability flags.
Bytes PreProtocol41Greeting() {
  GreetingFields g;
  g.serverVersion = "4.0.27";
  g.capabilities = 0x202C;  // LONG_FLAG, CONNECT_WITH_DB, COMPRESS, TRANSACTIONS
  Bytes p = GreetingPayload(g);
  // Keeps the protocol version, the version string and its NUL, the 4-byte connection id, 8
  // scramble bytes, 1 filler byte and the two lower capability bytes, and cuts everything after.
  p.resize(1 + g.serverVersion.size() + 1 + 4 + 8 + 1 + 2);
  return Packet(0, p);
}

// 0x01 is the more-data marker that carries the key, followed by the PEM text.
Bytes PublicKeyPacket(std::uint8_t seq, std::string_view pem) {
  return Packet(seq, Concat({FromHex("01"), Ascii(pem)}));
}

std::vector<FaultCase> FaultCases() {
  const Bytes scramble(20, 0x41);
  const Bytes switchToNative = Packet(2, SwitchPayload("mysql_native_password", scramble));
  const Bytes fullAuth = Packet(2, FromHex("0104"));
  const Bytes fastOk = Packet(2, FromHex("0103"));
  Bytes oversizedKeyHeader = FromHex("ffffff04");  // 16 MiB stated for the public key
  // Sequence ids follow the exchange: greeting 0, login 1, server reply 2, client 3, server 4.
  // After full auth (2), the key request (3) and the key (4), the encrypted password is 5, so its
  // answer is 6. The pinned junk key fails as soon as full authentication needs it, so that script
  // ends at fullAuth.
  return {
      // Greeting stage.
      {"ERR 1040 in place of the greeting, no SQL state", {Packet(0, ErrPayload(1040, "", "Too many connections"))},
       Stage::greeting, Cause::server_error, "server refused the connection: 1040 Too many connections"},
      {"ERR 1130 in place of the greeting, with state",
       {Packet(0, ErrPayload(1130, "HY000", "Host '10.0.0.9' is not allowed to connect"))}, Stage::greeting,
       Cause::server_error, "server refused the connection: 1130 (HY000) Host '10.0.0.9'"},
      {"short ERR in place of the greeting", {Packet(0, FromHex("ff10"))}, Stage::greeting,
       Cause::protocol_violation, "too short"},
      {"protocol version 9", {Greeting([](GreetingFields& g) { g.protocolVersion = 9; })}, Stage::greeting,
       Cause::protocol_violation, "protocol version 9"},
      {"empty packet", {FromHex("00000000")}, Stage::greeting, Cause::protocol_violation, "empty packet"},
      {"greeting with sequence id 1", {Packet(1, GreetingPayload(GreetingFields{}))}, Stage::greeting,
       Cause::protocol_violation, "sequence id 1, expected 0"},
      {"16 MiB stated, header only", {FromHex("ffffff00")}, Stage::greeting, Cause::protocol_violation,
       "over the limit"},
      {"an HTTP reply instead of a greeting", {Ascii("HTTP/1.1 200 OK\r\n\r\n")}, Stage::greeting,
       Cause::protocol_violation, "over the limit"},
      {"scramble past the end", {Greeting([](GreetingFields& g) { g.scrambleLengthField = 200; })}, Stage::greeting,
       Cause::protocol_violation, "runs past the end"},
      {"no 4.1 protocol", {Greeting([](GreetingFields& g) { g.capabilities &= ~kClientProtocol41; })},
       Stage::greeting, Cause::protocol_violation, "4.1 protocol"},
      {"no secure connection", {Greeting([](GreetingFields& g) { g.capabilities &= ~kClientSecureConnection; })},
       Stage::greeting, Cause::protocol_violation, "CLIENT_SECURE_CONNECTION"},
      {"pre-4.1 greeting, ending after the capability flags", {PreProtocol41Greeting()}, Stage::greeting,
       Cause::protocol_violation, "4.1 protocol"},
      {"cannot open a database at login",
       {Greeting([](GreetingFields& g) { g.capabilities &= ~kClientConnectWithDb; })}, Stage::greeting,
       Cause::protocol_violation, "CLIENT_CONNECT_WITH_DB"},
      {"greeting and more bytes before our reply", {Concat({Sha2Greeting(), Packet(1, OkPayload())})},
       Stage::login, Cause::protocol_violation, "before our reply"},

      // Login stage.
      {"real ERR 1045", {NativeGreeting(), FromHex(mariadb::kErr1045)}, Stage::login, Cause::server_error,
       "server refused the login: 1045 (28000) Access denied for user 'velmor'@'localhost' (using password: YES)"},
      {"real ERR 1040 after the login", {NativeGreeting(), FromHex(mariadb::kErr1040)}, Stage::login,
       Cause::server_error, "server refused the login: 1040 (08004) Too many connections"},
      {"ERR with a client-range code", {NativeGreeting(), Packet(2, ErrPayload(2013, "HY000", "Lost connection"))},
       Stage::login, Cause::server_error, "server refused the login: 2013 (HY000) Lost connection"},
      {"reply with a wrong sequence id", {NativeGreeting(), Packet(3, OkPayload())}, Stage::login,
       Cause::protocol_violation, "sequence id 3, expected 2"},
      {"unknown packet type", {NativeGreeting(), Packet(2, FromHex("42"))}, Stage::login, Cause::protocol_violation,
       "0x42"},
      {"empty reply packet", {NativeGreeting(), Packet(2, Bytes{})}, Stage::login, Cause::protocol_violation,
       "empty packet"},
      {"OK with a length running past the end", {NativeGreeting(), Packet(2, FromHex("00fd0102"))}, Stage::login,
       Cause::protocol_violation, "affected rows"},
      {"bytes after the final OK", {NativeGreeting(), Concat({Packet(2, OkPayload()), FromHex("00")})},
       Stage::login, Cause::protocol_violation, "after the final OK"},
      {"real switch to client_ed25519", {NativeGreeting(), FromHex(mariadb::kSwitchEd25519)}, Stage::login,
       Cause::unsupported_auth, "client_ed25519, which this client does not support"},
      {"real switch to dialog", {NativeGreeting(), FromHex(mariadb::kSwitchDialog)}, Stage::login,
       Cause::unsupported_auth, "dialog, which would send the password in clear text"},
      {"switch to mysql_clear_password", {NativeGreeting(), Packet(2, SwitchPayload("mysql_clear_password", {}))},
       Stage::login, Cause::unsupported_auth, "mysql_clear_password, which would send the password in clear"},
      {"lone 0xFE", {NativeGreeting(), Packet(2, FromHex("fe"))}, Stage::login, Cause::unsupported_auth,
       "mysql_old_password"},
      {"switch with a short scramble",
       {NativeGreeting(), Packet(2, SwitchPayload("mysql_native_password", Bytes(8, 0x41)))}, Stage::login,
       Cause::protocol_violation, "scramble is 8 bytes"},
      {"second switch", {Sha2Greeting(), switchToNative, Packet(4, SwitchPayload("mysql_native_password", scramble))},
       Stage::login, Cause::protocol_violation, "second authentication method switch"},
      {"more data during native", {NativeGreeting(), fastOk}, Stage::login, Cause::protocol_violation,
       "auth more data during mysql_native_password"},
      {"unknown caching_sha2 status", {Sha2Greeting(), Packet(2, FromHex("0107"))}, Stage::login,
       Cause::protocol_violation, "first 0x07"},
      {"fast auth OK followed by more data", {Sha2Greeting(), Concat({fastOk, Packet(3, OkPayload()), FromHex("01")})},
       Stage::login, Cause::protocol_violation, "after the final OK"},
      {"fast auth, then a switch", {Sha2Greeting(), fastOk, Packet(3, SwitchPayload("mysql_native_password", scramble))},
       Stage::login, Cause::protocol_violation, "switch after more data"},
      {"fast auth twice", {Sha2Greeting(), fastOk, Packet(3, FromHex("0103"))}, Stage::login,
       Cause::protocol_violation, "0x01"},
      {"full auth answered by ERR",
       {Sha2Greeting(), fullAuth, Packet(4, ErrPayload(1045, "28000", "Access denied"))}, Stage::login,
       Cause::server_error, "server refused the login: 1045 (28000) Access denied"},
      {"full auth, then a switch", {Sha2Greeting(), fullAuth, Packet(4, SwitchPayload("mysql_native_password", scramble))},
       Stage::login, Cause::protocol_violation, "public key request with a packet of type 0xFE"},
      {"public key that is junk", {Sha2Greeting(), fullAuth, PublicKeyPacket(4, "hello")}, Stage::login,
       Cause::crypto_error, "cannot encrypt the password for the server: the public key is not PEM text"},
      {"public key that is not RSA", {Sha2Greeting(), fullAuth, PublicKeyPacket(4, velmor::testing::kEcPublicPem)},
       Stage::login, Cause::crypto_error, "not an RSA key"},
      {"public key too small", {Sha2Greeting(), fullAuth, PublicKeyPacket(4, velmor::testing::kRsa512PublicPem)},
       Stage::login, Cause::crypto_error, "512 bits"},
      {"public key packet of 16 MiB", {Sha2Greeting(), fullAuth, oversizedKeyHeader}, Stage::login,
       Cause::protocol_violation, "over the limit"},
      {"public key packet without data", {Sha2Greeting(), fullAuth, Packet(4, FromHex("01"))}, Stage::login,
       Cause::protocol_violation, "carries no data"},
      {"pinned key that is junk", {Sha2Greeting(), fullAuth}, Stage::login, Cause::crypto_error,
       "the public key is not PEM text", "not a key"},
      {"encrypted password answered by more data",
       {Sha2Greeting(), fullAuth, PublicKeyPacket(4, velmor::testing::kFixtureRsaPublicPem), Packet(6, FromHex("0103"))},
       Stage::login, Cause::protocol_violation, "where OK or ERR was due"},
  };
}

TEST(LoginMachine, FaultsEndInACleanFailureAtTheRightPacket) {
  const std::string password = "Pw-77-unique";
  for (const FaultCase& tc : FaultCases()) {
    SCOPED_TRACE(tc.name);
    LoginMachine machine({"zideroraz", password, "zideroraz_db", tc.pinnedKey});
    MachineStep step;
    for (std::size_t i = 0; i < tc.writes.size(); ++i) {
      HeapBytes write(tc.writes[i]);
      step = machine.Feed(write.Span());
      // Every write but the last must leave the machine waiting, so the failure is tied to the
      // packet that caused it.
      if (i + 1 < tc.writes.size()) {
        ASSERT_EQ(step.kind, StepKind::need_more) << "failed early at write " << i << ": "
                                                       << step.failure.clientMessage;
      }
    }
    // The last write fails with nothing to send and with the machine in its failed state.
    ASSERT_EQ(step.kind, StepKind::failed);
    EXPECT_EQ(machine.State(), LoginState::failed);
    EXPECT_TRUE(step.toSend.empty());
    const ConnectFailure& f = step.failure;
    EXPECT_EQ(f.stage, tc.stage);
    EXPECT_EQ(f.cause, tc.cause);
    EXPECT_NE(f.clientMessage.find(tc.message), std::string::npos) << f.clientMessage;
    // No failure text may contain the password, whatever the server sent.
    EXPECT_EQ(f.clientMessage.find(password), std::string::npos);

    // A failed machine stays failed, with the same account of why.
    HeapBytes more(FromHex("0000000000"));
    MachineStep again = machine.Feed(more.Span());
    EXPECT_EQ(again.kind, StepKind::failed);
    EXPECT_EQ(again.failure.clientMessage, f.clientMessage);
  }
}

TEST(LoginMachine, ErrFieldsAreKeptApartFromOurMessage) {
  LoginMachine machine({"velmor", "x", "velmor_db", ""});
  HeapBytes greeting(FromHex(mariadb::kGreeting));
  // The real greeting comes first, so the real ERR 1044 arrives in the login stage.
  ASSERT_EQ(machine.Feed(greeting.Span()).kind, StepKind::need_more);
  HeapBytes err(FromHex(mariadb::kErr1044));
  MachineStep step = machine.Feed(err.Span());
  ASSERT_EQ(step.kind, StepKind::failed);
  // Code, SQL state and server text each land in their own field, apart from the formatted client
  // message.
  EXPECT_EQ(step.failure.serverErrorCode, 1044);
  EXPECT_EQ(step.failure.sqlState, "42000");
  EXPECT_EQ(step.failure.serverMessage, "Access denied for user 'velmor'@'%' to database 'no_such_db'");
}

// A server that learnt the password (it holds the RSA key the client was
// given) must not get it into our messages by echoing it, in any text.
TEST(LoginMachine, ServerTextEchoingThePasswordIsScrubbed) {
  const std::string password = "Echo-Me-123";
  struct Case {
    const char* name;
    Bytes reply;
    const char* message;
  };
  // Each copy becomes ***, and the expected text shows the CR LF between the copies as two spaces.
  const Case cases[] = {
      {"in the ERR text", Packet(2, ErrPayload(1045, "28000", "bad password " + password + "\r\n" + password)),
       "server refused the login: 1045 (28000) bad password ***  ***"},
      {"as the plugin name of a switch", Packet(2, SwitchPayload("x" + password, Bytes(20, 0x41))),
       "the server asked for the authentication method x***, which this client does not support"},
      {"past the length our message keeps", Packet(2, SwitchPayload(std::string(60, 'y') + password, {})),
       "the server asked for the authentication method yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy***, "},
  };
  // In the third case the password lies past the part of the name the message keeps, yet the
  // expected prefix still shows *** after the kept y's.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoginMachine machine({"zideroraz", password, "zideroraz_db", ""});
    HeapBytes greeting(NativeGreeting());
    ASSERT_EQ(machine.Feed(greeting.Span()).kind, StepKind::need_more);
    HeapBytes reply(tc.reply);
    MachineStep step = machine.Feed(reply.Span());
    ASSERT_EQ(step.kind, StepKind::failed);
    // Matching only "Echo" also catches a partial copy of the password.
    EXPECT_EQ(step.failure.clientMessage.find("Echo"), std::string::npos) << step.failure.clientMessage;
    // The server message field is scrubbed as well, not only the client message.
    EXPECT_EQ(step.failure.serverMessage.find(password), std::string::npos);
    EXPECT_EQ(step.failure.clientMessage.rfind(tc.message, 0), 0u) << step.failure.clientMessage;
  }
}

TEST(LoginMachine, ParametersTheLoginCannotCarry) {
  struct Case {
    const char* name;
    LoginParams params;
    const char* message;
  };
  // Explicit lengths keep the embedded NULs, where plain literals would end.
  const Case cases[] = {
      {"NUL in the user", {std::string("zid\0eroraz", 10), "pw", "db", ""}, "user name contains a NUL"},
      {"NUL in the database", {"zideroraz", "pw", std::string("d\0b", 3), ""}, "database name contains a NUL"},
      {"NUL in the password", {"zideroraz", std::string("p\0w", 3), "db", ""}, "password contains a NUL"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoginMachine machine(tc.params);
    HeapBytes greeting(Sha2Greeting());
    // The refusal comes at the greeting, with nothing written.
    MachineStep step = machine.Feed(greeting.Span());
    ASSERT_EQ(step.kind, StepKind::failed);
    EXPECT_TRUE(step.toSend.empty());
    EXPECT_NE(step.failure.clientMessage.find(tc.message), std::string::npos) << step.failure.clientMessage;
  }
}

TEST(LoginMachine, BytesAfterDoneAreAFailure) {
  FakeServerConfig config;
  config.accountPlugin = config.greetingPlugin = "mysql_native_password";
  FakeMySqlServer server(config);
  LoginMachine machine(Params(config, config.password));
  ASSERT_EQ(Converse(machine, server, kWhole).last.kind, StepKind::done);
  // An empty Feed after done changes nothing; only a real byte fails.
  EXPECT_EQ(machine.Feed({}).kind, StepKind::done);
  HeapBytes late(FromHex("01"));
  MachineStep step = machine.Feed(late.Span());
  EXPECT_EQ(step.kind, StepKind::failed);
  EXPECT_EQ(step.failure.stage, Stage::login);
  EXPECT_NE(step.failure.clientMessage.find("after the server accepted the login"), std::string::npos);
}

}  // namespace
}  // namespace velmor::db::protocol
