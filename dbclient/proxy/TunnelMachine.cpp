/*
 * Runs the CONNECT exchange with no I/O. The first Feed hands out the request, and Sent switches
 * to reading the reply. Each later Feed appends what arrived to reply_ and judges the whole buffer
 * again. An accepted reply ends in established, with the bytes past its header handed back as
 * leftover; a refused one ends in failed through Fail. Interrupted turns a reply cut short into
 * what it already told.
 */
#include "dbclient/proxy/TunnelMachine.h"

#include <utility>

#include "dbclient/proxy/ProxyReply.h"

namespace velmor::db::proxy {

TunnelMachine::TunnelMachine(ConnectRequest request, std::string description)
    : request_(std::move(request)), description_(std::move(description)) {}

Stage TunnelMachine::CurrentStage() const noexcept {
  // Only send_connect reports proxy_request; read_reply and both end states report proxy_reply.
  return state_ == TunnelState::send_connect ? Stage::proxy_request : Stage::proxy_reply;
}

MachineStep TunnelMachine::Fail(Cause cause, std::string message) {
  state_ = TunnelState::failed;
  MachineStep step;
  step.kind = StepKind::failed;
  step.failure.stage = Stage::proxy_reply;
  step.failure.cause = cause;
  step.failure.clientMessage = std::move(message);
  reply_.clear();
  return step;
}

MachineStep TunnelMachine::Feed(std::span<const std::uint8_t> received) {
  MachineStep step;
  switch (state_) {
    case TunnelState::send_connect: {
      // Nothing is due from the proxy before it has the request.
      const auto bytes = request_.Bytes();
      step.toSend.assign(bytes.begin(), bytes.end());
      StepEvent sent;
      sent.stage = Stage::proxy_request;
      sent.detail = description_;
      step.finished.push_back(std::move(sent));
      // Bytes arriving before the request is out are kept as the reply's start, so the next Feed
      // appends to them.
      reply_.assign(received.begin(), received.end());
      return step;
    }
    case TunnelState::established:
    case TunnelState::failed:
      // End states send nothing and repeat their outcome on every later call.
      step.kind = state_ == TunnelState::established ? StepKind::done : StepKind::failed;
      return step;
    case TunnelState::read_reply:
      break;
  }

  reply_.insert(reply_.end(), received.begin(), received.end());
  // The parser keeps no state, so the whole reply so far is judged again.
  ProxyReply judged = ParseProxyReply(reply_);
  if (judged.verdict == ReplyVerdict::incomplete) return step;
  if (judged.verdict == ReplyVerdict::refused) {
    step = Fail(judged.cause, std::move(judged.message));
    step.failure.proxyStatusLine = std::move(judged.statusLine);
    step.failure.proxyAuthSchemes = std::move(judged.authSchemes);
    return step;
  }
  // The header ends here; the bytes after it are the server's.
  state_ = TunnelState::established;
  step.kind = StepKind::done;
  // With 50 bytes held and a 39-byte header, the last 11 go back as leftover.
  step.leftover.assign(reply_.begin() + static_cast<std::ptrdiff_t>(judged.consumed), reply_.end());
  reply_.clear();
  StepEvent opened;
  opened.stage = Stage::proxy_reply;
  opened.detail = judged.statusLine;
  opened.statusLine = std::move(judged.statusLine);
  step.finished.push_back(std::move(opened));
  return step;
}

void TunnelMachine::Sent() {
  if (state_ == TunnelState::send_connect) state_ = TunnelState::read_reply;
}

bool TunnelMachine::Interrupted(ConnectFailure& failure) const {
  if (state_ != TunnelState::read_reply) return false;
  const ProxyReply sofar = ParseProxyReply(reply_);
  failure.proxyStatusLine = sofar.statusLine;
  failure.proxyAuthSchemes = sofar.authSchemes;
  if (!sofar.message.empty()) {
    // A refusal whose header never ended still says what the proxy meant.
    failure.cause = sofar.cause;
    failure.clientMessage = sofar.message;
  }
  // True only when some reply bytes had arrived.
  return !reply_.empty();
}

}  // namespace velmor::db::proxy
