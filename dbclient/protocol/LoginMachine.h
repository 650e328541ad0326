#pragma once
// The whole MySQL login as one state machine with no I/O (MySQL client/server
// protocol, "Connection Phase"): the transport feeds it every byte it reads
// and writes whatever the machine hands back (net/Exchange does both). The
// machine buffers partial packets itself, so any split of the server's bytes
// gives the same result.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/Secret.h"
#include "dbclient/ConnectFailure.h"
#include "dbclient/Machine.h"
#include "dbclient/protocol/Greeting.h"

namespace velmor::db::protocol {

struct LoginParams {
  std::string user;                // UTF-8
  SecretBytes password;            // UTF-8
  std::string database;            // UTF-8; empty: no database is selected
  std::string pinnedPublicKeyPem;  // the server's RSA key; empty: ask the server for it
  // Log in inside TLS: after the greeting the SSLRequest, then (once the
  // driver has put TLS on the connection) the login, where the full
  // authentication sends the password itself, as the protocol allows over
  // an encrypted connection. A server that does not offer TLS fails the
  // login before anything more is sent.
  bool tls = false;
};

// Named after the protocol step the machine is in: what it has last sent and
// is now waiting for the server to answer.
enum class LoginState {
  read_greeting,            // waiting for Protocol::HandshakeV10 (or an ERR)
  ssl_request,              // Protocol::SSLRequest sent; the login follows once TLS is on
  send_login,               // HandshakeResponse41 sent; OK, ERR, AuthSwitchRequest or AuthMoreData next
  auth_switch,              // AuthSwitchResponse sent; OK, ERR or AuthMoreData next
  auth_more_data,           // caching_sha2_password fast auth accepted (0x03); the final OK or ERR next
  request_public_key,       // 0x02 sent; AuthMoreData with the server's PEM key next
  send_encrypted_password,  // the password sent (RSA-encrypted, or itself inside TLS); OK or ERR next
  done,
  failed,
};

// Largest packet payload accepted from the server during login. The largest
// legitimate one is the RSA public key of caching_sha2_password (about 450
// bytes for 2048 bits, under 3 KiB for 16384 bits); greetings and ERR texts
// are a few hundred bytes. 64 KiB leaves generous room and keeps what a
// hostile peer can make us buffer small; multi-packet payloads (0xFFFFFF)
// never occur in a login and are refused by the same limit.
inline constexpr std::size_t kMaxLoginPacket = 64 * 1024;

// toSend holds complete packets, framing included; done leaves no leftover
// (nothing may follow the final OK) and sends nothing more.
class LoginMachine final : public Machine {
 public:
  explicit LoginMachine(LoginParams params);
  ~LoginMachine() override;

  // Takes every byte read from the server since the last call (may be empty,
  // a fragment of a packet, or several packets). After done or failed, any
  // further bytes are a failure.
  MachineStep Feed(std::span<const std::uint8_t> received) override;

  LoginState State() const noexcept;
  // The stage to report when the connection breaks now: greeting until the
  // greeting has been read, tls_handshake while TLS is put on, login
  // afterwards.
  Stage CurrentStage() const noexcept override;
  // The parsed greeting, once read (for progress reports); nullptr before.
  const Greeting* ServerGreeting() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// COM_QUIT (MySQL client/server protocol, "COM_QUIT"): one framed packet,
// sequence id 0, payload 0x01. The server answers by closing (or an ERR).
std::vector<std::uint8_t> BuildComQuit();

}  // namespace velmor::db::protocol
