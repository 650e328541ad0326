/*
 * Plays the server's side of a MySQL login. OnClient buffers the client's bytes, cuts them into
 * framed packets, checks each sequence id and hands each payload to Answer, a phase machine that
 * runs from login through switched, full_auth and key_sent to finished. Answer parses the login
 * request, may switch the method with a fresh scramble, verifies native or caching_sha2 proofs by
 * recomputing the stored hashes, sends the RSA public key on request and decrypts the encrypted
 * password. Every packet written goes through Send, which numbers it from the shared sequence_
 * counter. Greeting starts an exchange and resets that counter to 0.
 */
#include "tests/unit/protocol/FakeMySqlServer.h"

#include <algorithm>
#include <stdexcept>

#include "dbclient/crypto/Crypto.h"

namespace velmor::db::protocol::testing {
namespace {

std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Returns the bytes from at up to the next NUL and moves at past it, so 'ab\0' read from 0 gives
// "ab" and leaves at at 3. A missing NUL throws.
std::string TakeNul(std::span<const std::uint8_t> p, std::size_t& at) {
  auto end = std::find(p.begin() + static_cast<std::ptrdiff_t>(at), p.end(), std::uint8_t{0});
  if (end == p.end()) throw std::runtime_error("client string without NUL");
  std::string s(p.begin() + static_cast<std::ptrdiff_t>(at), end);
  at = static_cast<std::size_t>(end - p.begin()) + 1;
  return s;
}

// Little-endian read of four bytes; callers make sure the bytes exist.
std::uint32_t Le4(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
         static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

}  // namespace

ClientLogin ParseClientLogin(std::span<const std::uint8_t> p) {
  // The fixed head is 32 bytes: 4 for capabilities, 4 for the maximum packet size, 1 for the
  // character set and 23 filler bytes.
  if (p.size() < 32) throw std::runtime_error("login request too short");
  ClientLogin c;
  c.capabilities = Le4(p, 0);
  c.maxPacketSize = Le4(p, 4);
  c.characterSet = p[8];
  c.fillerZero = std::all_of(p.begin() + 9, p.begin() + 32, [](std::uint8_t b) { return b == 0; });
  std::size_t at = 32;
  c.user = TakeNul(p, at);
  if (at >= p.size()) throw std::runtime_error("no auth response length");
  // A one-byte length prefixes the auth response, so the response holds at most 255 bytes.
  const std::size_t n = p[at++];
  if (at + n > p.size()) throw std::runtime_error("auth response past the end");
  c.authResponse.assign(p.begin() + static_cast<std::ptrdiff_t>(at), p.begin() + static_cast<std::ptrdiff_t>(at + n));
  at += n;
  // 0x8 is CLIENT_CONNECT_WITH_DB and 0x80000 is CLIENT_PLUGIN_AUTH; each field is read only when
  // its flag is set, in this order.
  if (c.capabilities & 0x8) c.database = TakeNul(p, at);
  if (c.capabilities & 0x80000) c.plugin = TakeNul(p, at);
  if (at != p.size()) throw std::runtime_error("bytes after the login request");
  return c;
}

FakeMySqlServer::FakeMySqlServer(FakeServerConfig config) : config_(std::move(config)) {
  scramble_ = FromHex("3a1f5c7e2b4d6f0811223344556677889900aabb");
}

Bytes FakeMySqlServer::Greeting() {
  GreetingFields g;
  g.scramble = scramble_;
  g.capabilities = config_.capabilities;
  g.pluginName = config_.greetingPlugin;
  // The exchange starts in the greeting's method; Answer may change it.
  plugin_ = config_.greetingPlugin;
  sequence_ = 0;
  return Send(GreetingPayload(g));
}

Bytes FakeMySqlServer::Send(std::span<const std::uint8_t> payload) { return Packet(sequence_++, payload); }

Bytes FakeMySqlServer::OnClient(std::span<const std::uint8_t> written) {
  inbox_.insert(inbox_.end(), written.begin(), written.end());
  Bytes out;
  while (inbox_.size() >= 4) {
    // The header is a 3-byte little-endian length and a sequence byte, so 05 00 00 02 announces 5
    // payload bytes with sequence 2.
    const std::size_t n = static_cast<std::size_t>(inbox_[0]) | static_cast<std::size_t>(inbox_[1]) << 8 |
                          static_cast<std::size_t>(inbox_[2]) << 16;
    // A partial packet waits in inbox_ for the next call, so the client may write in pieces of any
    // size.
    if (inbox_.size() < 4 + n) break;
    // A wrong id is only recorded. The packet is still answered and the counter still advances.
    if (inbox_[3] != sequence_) fault = "client sequence id " + std::to_string(inbox_[3]);
    ++sequence_;
    Bytes payload(inbox_.begin() + 4, inbox_.begin() + 4 + static_cast<std::ptrdiff_t>(n));
    inbox_.erase(inbox_.begin(), inbox_.begin() + 4 + static_cast<std::ptrdiff_t>(n));
    Bytes answer = Answer(payload);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

Bytes FakeMySqlServer::Verdict(bool ok) {
  // From here on, Answer records any client packet as a fault.
  phase_ = Phase::finished;
  if (ok) {
    events.push_back("ok");
    return Send(OkPayload());
  }
  events.push_back("denied");
  return Send(ErrPayload(1045, "28000", "Access denied for user '" + config_.user + "'@'localhost' (using password: YES)"));
}

// caching_sha2_password's fast proof, checked as the server does against
// its cached SHA256(SHA256(password)).
Bytes FakeMySqlServer::CheckFastProof(std::span<const std::uint8_t> proof) {
  crypto::Sha256Digest stage1{}, stage2{}, mix{};
  crypto::Sha256({AsBytes(config_.password)}, stage1);
  crypto::Sha256({stage1}, stage2);
  crypto::Sha256({stage2, scramble_}, mix);
  if (proof.size() != 32) return Verdict(false);
  crypto::Sha256Digest recovered{};
  // The fast proof is SHA256(password) XOR SHA256(stage2 + scramble), so XOR with mix recovers
  // SHA256(password), and the hash of that must equal stage2.
  for (std::size_t i = 0; i < 32; ++i) recovered[i] = static_cast<std::uint8_t>(proof[i] ^ mix[i]);
  crypto::Sha256Digest check{};
  crypto::Sha256({recovered}, check);
  if (check != stage2) return Verdict(false);
  events.push_back("fast auth");
  // 0x01 0x03 reports fast authentication. The OK follows in the same write with the next sequence
  // id.
  const std::uint8_t fast[] = {0x01, 0x03};
  Bytes out = Send(fast);
  Bytes ok = Verdict(true);
  out.insert(out.end(), ok.begin(), ok.end());
  return out;
}

Bytes FakeMySqlServer::Answer(std::span<const std::uint8_t> payload) {
  // auth is the whole payload when the client answers a switch; in the login it becomes the
  // request's auth response.
  std::span<const std::uint8_t> auth = payload;
  if (phase_ == Phase::login) {
    login_ = ParseClientLogin(payload);
    // A wrong user is refused before any database or proof check.
    if (login_.user != config_.user) return Verdict(false);
    if (login_.database != config_.database) {
      phase_ = Phase::finished;
      return Send(ErrPayload(1049, "42000", "Unknown database '" + login_.database + "'"));
    }
    // Without CLIENT_PLUGIN_AUTH the method is implied: native password.
    const std::string clientPlugin = login_.plugin.empty() ? "mysql_native_password" : login_.plugin;
    if (clientPlugin != config_.accountPlugin) {
      events.push_back("switch");
      phase_ = Phase::switched;
      plugin_ = config_.accountPlugin;
      // The switch brings a new scramble, so a proof made from the greeting's scramble no longer
      // verifies.
      scramble_ = FromHex("6b0e2f3a4c5d6e7f8091a2b3c4d5e6f708192a3b");
      return Send(SwitchPayload(plugin_, scramble_));
    }
    plugin_ = config_.accountPlugin;
    auth = login_.authResponse;
  } else if (phase_ == Phase::full_auth) {
    // A lone 0x02 asks for the public key. Any other payload falls through to the key_sent block
    // below as an encrypted password.
    if (payload.size() == 1 && payload[0] == 0x02) {
      events.push_back("key request");
      phase_ = Phase::key_sent;
      Bytes more{0x01};
      more.insert(more.end(), config_.key.publicPem.begin(), config_.key.publicPem.end());
      return Send(more);
    }
    phase_ = Phase::key_sent;  // the client used a key it already had
  }
  if (phase_ == Phase::key_sent) {
    events.push_back("full auth");
    auto plain = velmor::testing::DecryptOaep(config_.key, payload);
    if (!plain) return Verdict(false);
    // The plain text is (password + NUL) XOR the scramble repeated, so after unmasking the last
    // byte must be 0.
    for (std::size_t i = 0; i < plain->size(); ++i) (*plain)[i] ^= scramble_[i % 20];
    if (plain->empty() || plain->back() != 0) return Verdict(false);
    decryptedPassword.assign(plain->begin(), plain->end() - 1);
    return Verdict(decryptedPassword == config_.password);
  }
  if (phase_ == Phase::finished) {
    fault = "client wrote after the verdict";
    return {};
  }

  // The first proof of the account's method, in the login or after a switch.
  const bool emptyProof = auth.empty() || (auth.size() == 1 && auth[0] == 0);
  // For every method but sha256_password, an empty proof or a single NUL passes only if the
  // configured password is empty.
  if (emptyProof && plugin_ != "sha256_password") return Verdict(config_.password.empty());
  if (plugin_ == "mysql_native_password") {
    crypto::Sha1Digest stage1{}, stage2{}, mix{};
    crypto::Sha1({AsBytes(config_.password)}, stage1);
    crypto::Sha1({stage1}, stage2);
    crypto::Sha1({scramble_, stage2}, mix);
    if (auth.size() != 20) return Verdict(false);
    crypto::Sha1Digest recovered{}, check{};
    // The native proof is SHA1(password) XOR SHA1(scramble + stage2). XOR with mix recovers
    // SHA1(password), and the SHA1 of that must equal stage2.
    for (std::size_t i = 0; i < 20; ++i) recovered[i] = static_cast<std::uint8_t>(auth[i] ^ mix[i]);
    crypto::Sha1({recovered}, check);
    return Verdict(check == stage2);
  }
  if (plugin_ == "sha256_password") {
    // Its public key request, or the password already encrypted.
    if (auth.size() == 1 && auth[0] == 0x01) {
      events.push_back("key request");
      phase_ = Phase::key_sent;
      Bytes more{0x01};
      more.insert(more.end(), config_.key.publicPem.begin(), config_.key.publicPem.end());
      return Send(more);
    }
    phase_ = Phase::key_sent;
    // With the phase now key_sent, the recursive call decrypts auth as the password.
    return Answer(auth);
  }
  // Any other method is handled as caching_sha2_password. A cached account gets the fast check;
  // otherwise 0x01 0x04 asks for full authentication.
  if (config_.cached) return CheckFastProof(auth);
  events.push_back("full auth requested");
  phase_ = Phase::full_auth;
  const std::uint8_t full[] = {0x01, 0x04};
  return Send(full);
}

}  // namespace velmor::db::protocol::testing
