/*
 * Moves bytes between the machines' loop and the socket, passing them through the TLS session once
 * Secure has put one in place. SendAll encrypts into records before sending. Receive reads,
 * decrypts, sends whatever the session asks to send and turns its progress into an IoResult. Close
 * sends close_notify on a best-effort basis, then drops the session and the socket. peerClosed_
 * carries a close that arrived together with plain text over to the next Receive.
 */
#include "dbclient/net/Channel.h"

#include "common/Secret.h"

namespace velmor::db::net {

namespace {
// The buffer handed to the socket on each Receive.
constexpr std::size_t kReadChunk = 16 * 1024;
}

IoResult Channel::SendAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) {
  if (!tls_) return socket_.SendAll(bytes, limit);
  std::vector<std::uint8_t> records = tls_->Encrypt(bytes);
  return socket_.SendAll(records, limit);
}

IoResult Channel::Receive(std::vector<std::uint8_t>& out, std::chrono::milliseconds limit) {
  out.clear();
  if (peerClosed_) return {IoStatus::closed, 0, 0};
  out.resize(kReadChunk);
  IoResult got = socket_.Receive(out, limit);
  // Anything but ok leaves `out` empty, so a caller never sees the unused chunk.
  out.resize(got.status == IoStatus::ok ? got.bytes : 0);
  if (!tls_ || got.status != IoStatus::ok) return got;

  tls::Step step = tls_->Decrypt(out);
  WipeMemory(out.data(), out.size());
  out = std::move(step.plain);
  if (!step.toSend.empty()) socket_.SendAll(step.toSend, limit);  // a key update's answer; a failure shows on the next read
  got.bytes = out.size();
  switch (step.progress) {
    case tls::Progress::need_more:
    case tls::Progress::done:
      return got;
    case tls::Progress::closed:
      // Whatever came before the close_notify is still read first.
      if (!out.empty()) {
        // The next Receive then answers closed without reading.
        peerClosed_ = true;
        return got;
      }
      return {IoStatus::closed, 0, 0};
    case tls::Progress::failed:
      break;
  }
  // Failed with osError 0 is how Exchange tells a TLS refusal from an OS error.
  tlsProblem_ = step.problem;
  out.clear();
  return {IoStatus::failed, 0, 0};
}

void Channel::Close(std::chrono::milliseconds limit) noexcept {
  try {
    // A zero limit or a closed socket skips the close_notify.
    if (tls_ && socket_.IsOpen() && limit.count() > 0) {
      const std::vector<std::uint8_t> bye = tls_->Close();
      if (!bye.empty()) socket_.SendAll(bye, limit);
    }
  } catch (...) {
    // Closing is best effort: the socket is closed below either way.
  }
  // The session goes first, so nothing uses it once the socket is closed.
  tls_.reset();
  socket_.Close();
}

}  // namespace velmor::db::net
