#pragma once
// The connection as the machines see it: the socket, and once the login has
// put TLS on it, the TLS session in front of it. Everything that talks to
// the server after the greeting goes through here (the login, the quit, any
// later command), so that the bytes are encrypted on the way out and
// decrypted on the way in wherever TLS is on.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dbclient/net/Socket.h"
#include "dbclient/tls/TlsClient.h"

namespace velmor::db::net {

class Channel {
 public:
  Channel() = default;
  explicit Channel(Socket socket) : socket_(std::move(socket)) {}
  Channel(Channel&&) noexcept = default;
  Channel& operator=(Channel&&) noexcept = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() = default;

  Socket& Raw() noexcept { return socket_; }
  bool IsOpen() const noexcept { return socket_.IsOpen(); }
  bool Secured() const noexcept { return tls_ != nullptr; }
  // The handshake is done: from now on every byte goes through `tls`.
  void Secure(std::unique_ptr<tls::TlsClient> tls) { tls_ = std::move(tls); }

  // Sends every byte (as TLS records once secured), waiting at most `limit`
  // for room each time. The bytes may be a secret: no copy is kept.
  IoResult SendAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit);
  // Waits at most `limit` for bytes and puts what arrived into `out`
  // (replacing its content). Once secured, that is the plain text of the
  // whole records that came, which may be nothing yet. A TLS session the
  // peer ended is `closed`; one the TLS layer refused is `failed` with
  // osError 0 and TlsProblem() saying why.
  IoResult Receive(std::vector<std::uint8_t>& out, std::chrono::milliseconds limit);
  const std::string& TlsProblem() const noexcept { return tlsProblem_; }

  // Ends the TLS session (close_notify, within `limit`) when there is one,
  // then closes the socket.
  void Close(std::chrono::milliseconds limit) noexcept;

 private:
  Socket socket_;
  std::unique_ptr<tls::TlsClient> tls_;
  std::string tlsProblem_;
  bool peerClosed_ = false;  // close_notify came with the last plain text
};

}  // namespace velmor::db::net
