/*
 * Turns each call to the TLS client's Handshake into one MachineStep. The records the client wrote
 * go along as toSend, and the client's progress decides whether the step is done, failed, or
 * neither. Once the handshake has ended, any further Feed fails.
 */
#include "dbclient/net/TlsHandshake.h"

namespace velmor::db::net {

MachineStep TlsHandshake::Feed(std::span<const std::uint8_t> received) {
  MachineStep step;
  if (over_) {
    step.kind = StepKind::failed;
    step.failure.stage = Stage::tls_handshake;
    step.failure.cause = Cause::tls_failed;
    step.failure.clientMessage = "the TLS handshake was driven after it ended";
    return step;
  }
  tls::Step shaken = client_.Handshake(received);
  // This is moved before the switch so that records the client produced in this call go out with
  // every outcome, including failure.
  step.toSend = std::move(shaken.toSend);
  switch (shaken.progress) {
    case tls::Progress::need_more:
      return step;
    case tls::Progress::done:
      // Bytes past the handshake stay in the TLS client for its first Decrypt.
      over_ = true;
      step.kind = StepKind::done;
      return step;
    case tls::Progress::closed:
      over_ = true;
      step.kind = StepKind::failed;
      step.failure.stage = Stage::tls_handshake;
      step.failure.cause = Cause::closed;
      step.failure.clientMessage = "the server ended the TLS session during the handshake";
      return step;
    case tls::Progress::failed:
      break;
  }
  over_ = true;
  step.kind = StepKind::failed;
  step.failure.stage = Stage::tls_handshake;
  step.failure.cause = Cause::tls_failed;
  step.failure.clientMessage =
      (shaken.alertReceived ? "the server's side refused the TLS handshake: " : "the TLS handshake failed: ") +
      shaken.problem;
  return step;
}

}  // namespace velmor::db::net
