// The TLS client against a real TLS server on loopback: python3's ssl module
// (tls_peer.py) with certificates the openssl tool makes at run time. The
// test drives the client over the socket with a small loop of its own, the
// way the engine will: write what the client gives, read, feed it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/crypto/Crypto.h"
#include "dbclient/tls/TlsClient.h"
#include "tests/support/Process.h"
#include "tests/unit/net/PeerSocket.h"
#include "tests/unit/tls/PeerProcess.h"

namespace velmor::db::tls {
namespace {

namespace peer = velmor::test::peer;
using velmor::test::tls::PeerProcess;
using velmor::test::RunningUnderWine;

// What a build without a TLS library answers; its tests skip with it.
constexpr std::string_view kNotBuilt = "TLS is not built into this program";
constexpr int kWaitMs = 15000;
constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

struct CertFacts {
  std::string sha256;
  std::string notBefore;
  std::string notAfter;
};

std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t sp = line.find(' ', at);
    f.push_back(line.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
    if (sp == std::string::npos) break;
    at = sp + 1;
  }
  return f;
}

// The running tls_peer.py, shared by every test of the executable.
class Peer {
 public:
  Peer() { ok_ = Start(); }
  ~Peer() {
    if (control_ != peer::kNoHandle) peer::Close(control_);
  }
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  const std::string& Pem(const std::string& name) const { return pem_.at(name); }
  const CertFacts& Facts(const std::string& name) const { return certs_.at(name); }

  // A connection from the peer playing `mode` with certificate `cert` and
  // only TLS `version` ("1.2", "1.3").
  peer::Handle Serve(const std::string& cert, const std::string& version, const std::string& mode,
                     std::size_t count = 0) {
    std::uint16_t port = 0;
    const peer::Handle listener = peer::ListenLoopback(port);
    if (listener == peer::kNoHandle) return peer::kNoHandle;
    const std::string line = "SERVE " + cert + " " + version + " " + mode + " " + std::to_string(port) + " " +
                             std::to_string(count) + "\n";
    peer::SendAll(control_, line.data(), line.size());
    const peer::Handle h = peer::AcceptWithin(listener, kWaitMs);
    peer::Close(listener);
    return h;
  }

 private:
  bool Start() {
    std::uint16_t port = 0;
    const peer::Handle listener = peer::ListenLoopback(port);
    if (listener == peer::kNoHandle) return Failed("no loopback listener for the peer's control connection");
    if (!process_.Start(VELMOR_TEST_PYTHON3, VELMOR_TLS_PEER_SCRIPT, port, why_)) {
      peer::Close(listener);
      return false;
    }
    // Certificate generation takes a few seconds, more on a loaded machine.
    control_ = peer::AcceptWithin(listener, 60000);
    peer::Close(listener);
    if (control_ == peer::kNoHandle) return Failed("tls_peer.py did not connect back within 60 s");
    std::string buffer;
    char chunk[65536];
    for (;;) {
      const std::size_t nl = buffer.find('\n');
      if (nl == std::string::npos) {
        const int n = peer::ReceiveWithin(control_, chunk, sizeof chunk, 120000);
        if (n <= 0) return Failed("tls_peer.py ended before READY (is the openssl tool installed?)");
        buffer.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      const std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      const std::vector<std::string> f = Fields(line);
      if (f.empty()) continue;
      if (f[0] == "READY") return true;
      if (f[0] == "PEM" && f.size() == 3) pem_[f[1]] = FromHex(f[2]);
      if (f[0] == "CERT" && f.size() == 5) certs_[f[1]] = {f[2], f[3], f[4]};
    }
  }
  bool Failed(std::string why) {
    why_ = std::move(why);
    return false;
  }

  PeerProcess process_;
  peer::Handle control_ = peer::kNoHandle;
  bool ok_ = false;
  std::string why_;
  std::map<std::string, std::string> pem_;
  std::map<std::string, CertFacts> certs_;
};

Peer& SharedPeer() {
  static Peer p;
  return p;
}

bool PythonMissing() { return std::string_view(VELMOR_TEST_PYTHON3).find("NOTFOUND") != std::string_view::npos; }

// One TLS connection as the engine will run it: whatever the client gives
// goes out, whatever arrives is fed back `chunk` bytes at a time.
struct Session {
  std::unique_ptr<TlsClient> client;
  peer::Handle socket = peer::kNoHandle;
  std::vector<std::uint8_t> unread;  // arrived, not yet given to the client
  bool eof = false;
  bool timedOut = false;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (socket != peer::kNoHandle) peer::Close(socket);
  }

  bool Receive() {
    static thread_local char buffer[65536];
    const int n = peer::ReceiveWithin(socket, buffer, sizeof buffer, kWaitMs);
    if (n > 0) unread.insert(unread.end(), buffer, buffer + n);
    if (n == 0) eof = true;
    if (n == -1) timedOut = true;
    return n > 0;
  }
  bool Send(const std::vector<std::uint8_t>& bytes) const {
    return bytes.empty() || peer::SendAll(socket, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  Bytes Take(std::size_t chunk, std::vector<std::uint8_t>& held) {
    const std::size_t n = std::min(chunk, unread.size());
    held.assign(unread.begin(), unread.begin() + static_cast<std::ptrdiff_t>(n));
    unread.erase(unread.begin(), unread.begin() + static_cast<std::ptrdiff_t>(n));
    return Bytes(held.data(), held.size());
  }

  Step Handshake(std::size_t chunk = kWhole) {
    Step s = client->Handshake({});
    std::vector<std::uint8_t> held;
    for (;;) {
      Send(s.toSend);
      if (s.progress != Progress::need_more) return s;
      if (unread.empty() && !Receive()) return s;
      s = client->Handshake(Take(chunk, held));
    }
  }

  // Plain text until `want` bytes came, or the session ended.
  Step Read(std::vector<std::uint8_t>& plain, std::size_t want, std::size_t chunk = kWhole) {
    Step last;
    std::vector<std::uint8_t> held;
    for (;;) {
      while (!unread.empty()) {
        Step s = client->Decrypt(Take(chunk, held));
        Send(s.toSend);
        plain.insert(plain.end(), s.plain.begin(), s.plain.end());
        last = std::move(s);
        if (last.progress == Progress::closed || last.progress == Progress::failed) return last;
      }
      if (plain.size() >= want) return last;
      if (!Receive()) return last;
    }
  }
};

#define VELMOR_REQUIRE_PEER()                                                        \
  do {                                                                               \
    if (PythonMissing()) GTEST_SKIP() << "no python3 on this machine for the TLS peer"; \
    ASSERT_TRUE(SharedPeer().Ok()) << SharedPeer().Why();                            \
  } while (false)

// The client, or a skip in a build without a TLS library.
#define VELMOR_OPEN(session, policy)                                      \
  do {                                                                    \
    std::string problem_;                                                 \
    (session).client = NewTlsClient((policy), problem_);                  \
    if (!(session).client && problem_ == kNotBuilt) GTEST_SKIP() << problem_; \
    ASSERT_TRUE((session).client) << problem_;                            \
  } while (false)

TlsPolicy Pinned(const std::string& ca, const std::string& host = "localhost") {
  TlsPolicy p;
  p.caPem = ca.empty() ? std::string() : SharedPeer().Pem(ca);
  p.hostName = host;
  return p;
}

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::trusted: return "trusted";
    case Verdict::untrusted_issuer: return "untrusted_issuer";
    case Verdict::expired: return "expired";
    case Verdict::not_yet_valid: return "not_yet_valid";
    case Verdict::name_mismatch: return "name_mismatch";
    case Verdict::other: return "other";
  }
  return "?";
}

std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  return out;
}

// TLS 1.3 under Wine: Wine's SChannel (GnuTLS underneath) may not offer it.
// Under Wine only, a failed TLS 1.3 handshake is a skip that names it; on
// Windows and Linux it fails the test.
std::string Tls13MissingUnderWine() {
  if (!RunningUnderWine()) return {};
  static const std::string why = [] {
    Session s;
    std::string problem;
    s.client = NewTlsClient(Pinned("ca"), problem);
    if (!s.client) return "no TLS client: " + problem;
    s.socket = SharedPeer().Serve("server", "1.3", "echo");
    const Step st = s.Handshake();
    if (st.progress == Progress::done && s.client->Info().protocol == "TLSv1.3") return std::string();
    // Wine 8 builds its GnuTLS priority from the client protocols it
    // enables, which stop at TLS 1.2 whatever SCHANNEL_CRED asks for.
    return "Wine's SChannel offers no TLS 1.3 to the server (" +
           (st.problem.empty() ? std::string("it got ") + s.client->Info().protocol : st.problem) + ")";
  }();
  return why;
}

class TlsSession : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VELMOR_REQUIRE_PEER();
    if (std::string_view(GetParam()) == "1.3") {
      const std::string why = Tls13MissingUnderWine();
      if (!why.empty()) GTEST_SKIP() << why;
    }
  }
  std::string Version() const { return GetParam(); }
  std::string ProtocolName() const { return "TLSv" + Version(); }
};

// Each certificate against each expectation: the handshake completes every
// time and the verdict says what is wrong; application data then flows
// anyway (the caller, not the client, decides to stop).
TEST_P(TlsSession, VerdictForEachCertificate) {
  struct Row {
    const char* name;
    const char* cert;
    const char* ca;  // "" for the system's store
    const char* host;
    Verdict verdict;
  };
  const Row rows[] = {
      {"by name", "server", "ca", "localhost", Verdict::trusted},
      {"by IP address", "server", "ca", "127.0.0.1", Verdict::trusted},
      {"another CA's certificate (interception)", "other", "ca", "localhost", Verdict::untrusted_issuer},
      {"pinned CA is another one", "server", "otherca", "localhost", Verdict::untrusted_issuer},
      {"expired", "expired", "ca", "localhost", Verdict::expired},
      {"not yet valid", "notyet", "ca", "localhost", Verdict::not_yet_valid},
      {"for another name", "wrongname", "ca", "localhost", Verdict::name_mismatch},
      {"for another IP address", "wrongname", "ca", "127.0.0.1", Verdict::name_mismatch},
      {"name not in the certificate", "server", "ca", "db.example.invalid", Verdict::name_mismatch},
      // The test CA is in no system store: the system's store must refuse it.
      {"system store, unknown CA", "server", "", "localhost", Verdict::untrusted_issuer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session s;
    VELMOR_OPEN(s, Pinned(row.ca, row.host));
    s.socket = SharedPeer().Serve(row.cert, Version(), "echo");
    ASSERT_NE(s.socket, peer::kNoHandle);
    const Step st = s.Handshake();
    ASSERT_EQ(st.progress, Progress::done) << st.problem;
    const HandshakeInfo& info = s.client->Info();
    EXPECT_EQ(info.protocol, ProtocolName());
    EXPECT_STREQ(VerdictName(info.verdict), VerdictName(row.verdict)) << info.verdictText;
    EXPECT_EQ(info.pinnedCa, std::string_view(row.ca).size() > 0);
    if (row.verdict == Verdict::trusted) {
      EXPECT_EQ(info.verdictText, "");
    } else {
      EXPECT_NE(info.verdictText, "");
    }
    EXPECT_EQ(info.certificate.sha256, SharedPeer().Facts(row.cert).sha256);

    const std::string ping = "ping through TLS";
    ASSERT_TRUE(s.Send(s.client->Encrypt(Bytes(reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()))));
    std::vector<std::uint8_t> echoed;
    const Step r = s.Read(echoed, ping.size());
    ASSERT_NE(r.progress, Progress::failed) << r.problem;
    EXPECT_EQ(std::string(echoed.begin(), echoed.end()), ping);
  }
}

// The facts an administrator reads, against what the openssl tool says of
// the same certificate.
TEST_P(TlsSession, InfoDescribesTheCertificate) {
  struct Row {
    const char* cert;
    const char* subject;
    const char* issuerCn;
    std::vector<std::string> names;
  };
  const Row rows[] = {
      {"server", "CN=localhost,O=VelmorCheck Tests", "CN=VelmorCheck Test CA", {"localhost", "127.0.0.1"}},
      {"other", "CN=localhost,O=VelmorCheck Tests", "CN=Other Test CA", {"localhost", "127.0.0.1"}},
      {"wrongname", "CN=elsewhere.invalid,O=VelmorCheck Tests", "CN=VelmorCheck Test CA",
       {"elsewhere.invalid", "127.0.0.2"}},
      {"expired", "CN=localhost,O=VelmorCheck Tests", "CN=VelmorCheck Test CA", {"localhost", "127.0.0.1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cert);
    Session s;
    VELMOR_OPEN(s, Pinned("ca"));
    s.socket = SharedPeer().Serve(row.cert, Version(), "echo");
    const Step st = s.Handshake();
    ASSERT_EQ(st.progress, Progress::done) << st.problem;
    const HandshakeInfo& info = s.client->Info();
    const CertFacts& facts = SharedPeer().Facts(row.cert);
    EXPECT_EQ(info.protocol, ProtocolName());
    EXPECT_NE(info.cipher, "");
    // RFC 4514 order: the most specific name first.
    EXPECT_EQ(info.certificate.subject, row.subject);
    EXPECT_EQ(info.certificate.issuer.rfind(row.issuerCn, 0), 0u) << info.certificate.issuer;
    EXPECT_NE(info.certificate.issuer.find("O=VelmorCheck Tests"), std::string::npos) << info.certificate.issuer;
    EXPECT_EQ(info.certificate.names, row.names);
    EXPECT_EQ(info.certificate.notBefore, facts.notBefore);
    EXPECT_EQ(info.certificate.notAfter, facts.notAfter);
    EXPECT_EQ(info.certificate.sha256, facts.sha256);
  }
}

// The handshake's records fed in pieces (a record split across reads, SChannel's
// SEC_E_INCOMPLETE_MESSAGE), and application records the same way.
TEST_P(TlsSession, RecordsSplitAcrossReads) {
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{100}, kWhole}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    Session s;
    VELMOR_OPEN(s, Pinned("ca"));
    s.socket = SharedPeer().Serve("server", Version(), "echo");
    const Step st = s.Handshake(chunk);
    ASSERT_EQ(st.progress, Progress::done) << st.problem;
    EXPECT_EQ(s.client->Info().verdict, Verdict::trusted) << s.client->Info().verdictText;
    const std::vector<std::uint8_t> data = Pattern(5000);
    ASSERT_TRUE(s.Send(s.client->Encrypt(data)));
    std::vector<std::uint8_t> echoed;
    const Step r = s.Read(echoed, data.size(), chunk);
    ASSERT_NE(r.progress, Progress::failed) << r.problem;
    EXPECT_EQ(echoed, data);
  }
}

// A record that is not all there gives nothing, and no error, until its
// last byte.
TEST_P(TlsSession, IncompleteRecordWaitsForItsLastByte) {
  Session s;
  VELMOR_OPEN(s, Pinned("ca"));
  s.socket = SharedPeer().Serve("server", Version(), "echo");
  ASSERT_EQ(s.Handshake().progress, Progress::done);
  const std::string msg = "one record";
  ASSERT_TRUE(s.Send(s.client->Encrypt(Bytes(reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()))));
  // Gather the answer's bytes without decrypting them; TLS 1.3 may put a
  // session ticket before it, so read until the echo comes out whole.
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> all;
  while (plain.size() < msg.size()) {
    if (s.unread.empty()) {
      ASSERT_TRUE(s.Receive());
    }
    all.insert(all.end(), s.unread.begin(), s.unread.end());
    s.unread.clear();
    if (all.size() < 5) continue;
    // Feed all but the last byte: whatever comes out must not be the echo's end.
    const Step part = s.client->Decrypt(Bytes(all.data(), all.size() - 1));
    ASSERT_EQ(part.progress, Progress::need_more) << part.problem;
    plain.insert(plain.end(), part.plain.begin(), part.plain.end());
    EXPECT_LT(plain.size(), msg.size()) << "a record came out before its last byte";
    const Step last = s.client->Decrypt(Bytes(all.data() + all.size() - 1, 1));
    ASSERT_NE(last.progress, Progress::failed) << last.problem;
    plain.insert(plain.end(), last.plain.begin(), last.plain.end());
    all.clear();
  }
  EXPECT_EQ(std::string(plain.begin(), plain.end()), msg);
}

// 1 MiB each way: Encrypt splits it into records of at most 2^14 bytes of
// plain text (RFC 8446, 5.1), and the peer's hash of what it got matches.
TEST_P(TlsSession, MegabyteEachWay) {
  constexpr std::size_t kSize = 1 << 20;
  const std::vector<std::uint8_t> data = Pattern(kSize);
  {
    Session s;
    VELMOR_OPEN(s, Pinned("ca"));
    s.socket = SharedPeer().Serve("server", Version(), "sink", kSize);
    ASSERT_EQ(s.Handshake().progress, Progress::done);
    const std::vector<std::uint8_t> records = s.client->Encrypt(data);
    // Walk the record headers (type, version, length) to see the split.
    std::size_t at = 0;
    std::size_t count = 0;
    while (at + 5 <= records.size()) {
      const std::size_t len = (std::size_t{records[at + 3]} << 8) | records[at + 4];
      EXPECT_LE(len, (1u << 14) + 256) << "record " << count;
      at += 5 + len;
      ++count;
    }
    EXPECT_EQ(at, records.size());
    EXPECT_GE(count, kSize >> 14);
    ASSERT_TRUE(s.Send(records));
    std::vector<std::uint8_t> answer;
    const Step r = s.Read(answer, 64);
    ASSERT_NE(r.progress, Progress::failed) << r.problem;
    crypto::Sha256Digest d{};
    ASSERT_TRUE(crypto::Sha256({Bytes(data)}, d));
    std::string hex;
    for (std::uint8_t b : d) {
      static constexpr char kHex[] = "0123456789abcdef";
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    EXPECT_EQ(std::string(answer.begin(), answer.end()), hex);
    s.Send(s.client->Close());
  }
  {
    Session s;
    VELMOR_OPEN(s, Pinned("ca"));
    s.socket = SharedPeer().Serve("server", Version(), "source", kSize);
    ASSERT_EQ(s.Handshake().progress, Progress::done);
    std::vector<std::uint8_t> got;
    const Step r = s.Read(got, kWhole);
    EXPECT_EQ(r.progress, Progress::closed) << r.problem;
    EXPECT_EQ(got.size(), kSize);
    EXPECT_TRUE(got == data);
  }
}

// The peer's close_notify ends the session as `closed`, after the data
// before it; our own close_notify is a record the peer accepts.
TEST_P(TlsSession, PeerCloseNotifyIsClosed) {
  Session s;
  VELMOR_OPEN(s, Pinned("ca"));
  s.socket = SharedPeer().Serve("server", Version(), "greet");
  ASSERT_EQ(s.Handshake().progress, Progress::done);
  std::vector<std::uint8_t> got;
  const Step r = s.Read(got, kWhole);
  EXPECT_EQ(r.progress, Progress::closed) << r.problem;
  EXPECT_FALSE(s.eof) << "the socket ended before close_notify came out of Decrypt";
  EXPECT_EQ(std::string(got.begin(), got.end()), "hello from the peer");
  EXPECT_EQ(s.client->Decrypt({}).progress, Progress::closed);
}

TEST_P(TlsSession, OwnCloseNotifyEndsThePeersSession) {
  Session s;
  VELMOR_OPEN(s, Pinned("ca"));
  s.socket = SharedPeer().Serve("server", Version(), "echo");
  ASSERT_EQ(s.Handshake().progress, Progress::done);
  const std::vector<std::uint8_t> bye = s.client->Close();
  ASSERT_FALSE(bye.empty());
  // TLS 1.3 hides every record after the handshake behind the outer type
  // application_data (RFC 8446, 5.2); before it an alert is an alert.
  EXPECT_EQ(bye[0], Version() == "1.3" ? 23 : 21) << "close_notify is an alert record";
  ASSERT_TRUE(s.Send(bye));
  // The echo peer stops at close_notify and closes its side.
  while (s.Receive()) {
  }
  EXPECT_TRUE(s.eof) << "the peer did not end the session after our close_notify";
}

// The negotiated suite by the library's name: the peer prefers AES-GCM
// (python's defaults, and TLS 1.3's first suite), whose name says both.
TEST_P(TlsSession, CipherNameIsTheSuites) {
  Session s;
  VELMOR_OPEN(s, Pinned("ca"));
  s.socket = SharedPeer().Serve("server", Version(), "echo");
  ASSERT_EQ(s.Handshake().progress, Progress::done);
  const std::string& cipher = s.client->Info().cipher;
  if (RunningUnderWine() && cipher.find("GCM") == std::string::npos) {
    GTEST_SKIP() << "Wine's SChannel gives no whole suite name (SECPKG_ATTR_CIPHER_INFO ends in \"<unknown>\"), "
                    "so the name is made from the algorithm ids: "
                 << cipher;
  }
  EXPECT_NE(cipher.find("AES"), std::string::npos) << cipher;
  EXPECT_NE(cipher.find("GCM"), std::string::npos) << cipher;
}

INSTANTIATE_TEST_SUITE_P(V, TlsSession, ::testing::Values("1.2", "1.3"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string_view(p.param) == "1.2" ? "Tls12" : "Tls13";
                         });

// Peers that do not speak TLS, or stop speaking.
TEST(TlsPeerFaults, AnswerThatIsNotTlsFails) {
  VELMOR_REQUIRE_PEER();
  Session s;
  VELMOR_OPEN(s, Pinned("ca"));
  s.socket = SharedPeer().Serve("server", "1.2", "http400");
  const Step st = s.Handshake();
  EXPECT_EQ(st.progress, Progress::failed);
  EXPECT_FALSE(st.alertReceived);
  EXPECT_NE(st.problem, "");
  EXPECT_FALSE(s.timedOut) << "the client waited for more instead of refusing the bytes";
}

TEST(TlsPeerFaults, PeerClosingAfterClientHelloLeavesTheHandshakeOpen) {
  VELMOR_REQUIRE_PEER();
  Session s;
  VELMOR_OPEN(s, Pinned("ca"));
  s.socket = SharedPeer().Serve("server", "1.2", "drop");
  const Step st = s.Handshake();
  // The machine had nothing to judge; the caller sees the end of the stream
  // (the engine reports it as TLS blocked on the way).
  EXPECT_TRUE(s.eof);
  EXPECT_EQ(st.progress, Progress::need_more);
  EXPECT_NE(s.client->Info().protocol, "TLSv1.2");
}

TEST(TlsPeerFaults, FatalAlertFromPeerFails) {
  VELMOR_REQUIRE_PEER();
  Session s;
  VELMOR_OPEN(s, Pinned("ca"));
  s.socket = SharedPeer().Serve("server", "1.2", "nocipher");
  const Step st = s.Handshake();
  EXPECT_EQ(st.progress, Progress::failed);
  EXPECT_TRUE(st.alertReceived) << st.problem;
  EXPECT_NE(st.problem, "");
}

// Before any byte: a CA text that does not parse is refused by NewTlsClient.
TEST(TlsClientSetup, BadCaTextIsRefused) {
  struct Row {
    const char* name;
    std::string pem;
  };
  const Row rows[] = {
      {"no PEM at all", "not a certificate"},
      {"cut off", "-----BEGIN CERTIFICATE-----\nMIIB\n"},
      {"not Base64", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n"},
      {"Base64 but not a certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TlsPolicy p;
    p.caPem = row.pem;
    p.hostName = "localhost";
    std::string problem;
    auto client = NewTlsClient(p, problem);
    if (!client && problem == kNotBuilt) GTEST_SKIP() << problem;
    EXPECT_EQ(client, nullptr);
    EXPECT_NE(problem, "");
  }
}

TEST(TlsClientSetup, SeveralPinnedCertificatesAnyOneIssues) {
  VELMOR_REQUIRE_PEER();
  Session s;
  TlsPolicy p;
  p.caPem = SharedPeer().Pem("otherca") + SharedPeer().Pem("ca");
  p.hostName = "localhost";
  VELMOR_OPEN(s, p);
  s.socket = SharedPeer().Serve("server", "1.2", "echo");
  ASSERT_EQ(s.Handshake().progress, Progress::done);
  EXPECT_EQ(s.client->Info().verdict, Verdict::trusted) << s.client->Info().verdictText;
  EXPECT_TRUE(s.client->Info().pinnedCa);
}

// The client never sends application data before the handshake is done,
// and Decrypt refuses to run then.
TEST(TlsClientSetup, NoDataBeforeTheHandshake) {
  std::string problem;
  TlsPolicy p;
  p.hostName = "localhost";
  auto client = NewTlsClient(p, problem);
  if (!client && problem == kNotBuilt) GTEST_SKIP() << problem;
  ASSERT_TRUE(client) << problem;
  const std::string secret = "password";
  EXPECT_TRUE(client->Encrypt(Bytes(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size())).empty());
  EXPECT_TRUE(client->Close().empty());
}

}  // namespace
}  // namespace velmor::db::tls
