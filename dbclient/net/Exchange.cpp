/*
 * Runs the connection's machines over the Channel. Drive feeds a machine, sends what it asks
 * within NextWait's limit, reports finished stages and reads more while it needs more. When the
 * machine asks for TLS, Drive calls Secure, which runs TlsHandshake through Drive itself, judges
 * the certificate and only then secures the channel. Broken turns a failed read or write into a
 * ConnectFailure worded by DescribeFailure. A TLS refusal or the deadline decides the cause over
 * the plain I/O status.
 */
#include "dbclient/net/Exchange.h"

#include <algorithm>

#include "common/Secret.h"
#include "dbclient/net/TlsHandshake.h"

namespace velmor::db::net {

namespace {

// Broken is reached only with a status other than ok, so ok and failed both land on network_error.
Cause CauseOf(IoStatus status) {
  switch (status) {
    case IoStatus::timed_out:
      return Cause::timed_out;
    case IoStatus::closed:
      return Cause::closed;
    case IoStatus::refused:
      return Cause::refused;
    case IoStatus::ok:
    case IoStatus::failed:
      break;
  }
  return Cause::network_error;
}

// Middle part of the certificate-rejected message; an unknown verdict reads "refused".
std::string VerdictWords(const tls::HandshakeInfo& info) {
  switch (info.verdict) {
    case tls::Verdict::trusted:
      return "trusted";
    case tls::Verdict::untrusted_issuer:
      return "not issued by the expected CA (issuer " + info.certificate.issuer + ")";
    case tls::Verdict::expired:
      return "expired (valid until " + info.certificate.notAfter + ")";
    case tls::Verdict::not_yet_valid:
      return "not valid yet (valid from " + info.certificate.notBefore + ")";
    case tls::Verdict::name_mismatch:
      return "not for this server's name";
    case tls::Verdict::other:
      break;
  }
  return "refused";
}

std::string HandshakeDetail(const tls::HandshakeInfo& info) {
  return info.protocol + " " + info.cipher + ", certificate " + info.certificate.subject + " issued by " +
         info.certificate.issuer + ", verified against " + (info.pinnedCa ? "the pinned CA" : "the system's trust store");
}

}  // namespace

const std::string& Exchange::PeerOf(Stage stage) const {
  // Proxy stages name the proxy; every other stage names the server.
  return stage == Stage::proxy_request || stage == Stage::proxy_reply ? route_.proxyPeer : route_.serverPeer;
}

Exchange::Wait Exchange::NextWait() const {
  if (!deadline_) return {limits_.read};
  // Rounded up, so a wait ends no sooner than the deadline: with 250.3 ms left and a read limit of
  // 1000 ms, the wait is 251 ms with byDeadline set. A passed deadline gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
  if (left < limits_.read) return {std::max(left, std::chrono::milliseconds(0)), true};
  return {limits_.read};
}

MachineStep Exchange::Broken(Machine& machine, IoResult io, const Wait& wait, bool sending) const {
  // Only a timeout of a wait the deadline shortened counts as the deadline.
  const bool deadline = wait.byDeadline && io.status == IoStatus::timed_out;
  MachineStep step;
  step.kind = StepKind::failed;
  ConnectFailure& f = step.failure;
  f.stage = machine.CurrentStage();
  f.cause = CauseOf(io.status);
  // A timeout carries no OS error.
  f.osError = io.status == IoStatus::timed_out ? 0 : io.osError;
  f.peer = PeerOf(f.stage);
  // The TLS layer refused what came: its own words, not an OS error.
  if (io.status == IoStatus::failed && io.osError == 0 && !channel_.TlsProblem().empty()) {
    f.cause = Cause::tls_failed;
    f.clientMessage = "the TLS session with " + f.peer + " failed: " + channel_.TlsProblem();
    return step;
  }
  FailureContext context{route_, limits_, io.status, sending, false, {}};
  // Only a failed read asks the machine, through Interrupted, for the partial context.
  if (!sending) context.partial = machine.Interrupted(f);
  // The deadline is the cause, whatever the bytes so far would have said.
  if (deadline) f.cause = Cause::deadline;
  f.clientMessage = DescribeFailure(f, context);
  return step;
}

MachineStep Exchange::Secure() {
  MachineStep step;
  step.kind = StepKind::failed;
  ConnectFailure& f = step.failure;
  f.stage = Stage::tls_handshake;
  f.peer = route_.serverPeer;
  if (tls_ == nullptr) {
    f.cause = Cause::tls_failed;
    f.clientMessage = "TLS was not asked for on this connection";
    return step;
  }
  std::string problem;
  std::unique_ptr<tls::TlsClient> client = tls::NewTlsClient(*tls_, problem);
  if (!client) {
    f.cause = Cause::tls_unavailable;
    f.clientMessage = problem;
    return step;
  }
  TlsHandshake handshake(*client);
  // The handshake runs in this same loop from empty input. The channel is not secured yet, so its
  // records go over the raw socket.
  MachineStep shaken = Drive(handshake, {});
  if (shaken.kind != StepKind::done) {
    // Adds the peer's name only when the message does not already contain it.
    if (shaken.failure.cause == Cause::tls_failed || shaken.failure.cause == Cause::closed) {
      if (shaken.failure.clientMessage.find(f.peer) == std::string::npos) {
        shaken.failure.clientMessage += " (" + f.peer + ")";
      }
    }
    return shaken;
  }
  const tls::HandshakeInfo& info = client->Info();
  if (info.verdict != tls::Verdict::trusted) {
    // Nothing of ours goes to a peer we do not trust: only the close_notify.
    const std::vector<std::uint8_t> bye = client->Close();
    const Wait wait = NextWait();
    // Sent straight over the socket, since the channel is not secured. It is skipped once the
    // deadline has passed, and its result is ignored.
    if (!bye.empty() && wait.limit.count() > 0) channel_.Raw().SendAll(bye, wait.limit);
    f.cause = Cause::certificate_rejected;
    f.tls = info;
    f.clientMessage = "the certificate of " + f.peer + " is " + VerdictWords(info) +
                      (info.verdictText.empty() ? std::string() : ": " + info.verdictText) + " (" +
                      HandshakeDetail(info) + ")";
    return step;
  }
  StepEvent event;
  event.stage = Stage::tls_handshake;
  event.detail = HandshakeDetail(info);
  event.tls = info;
  // The stage is reported before the channel is secured, and only for a trusted certificate.
  report_(std::move(event));
  channel_.Secure(std::move(client));
  step.kind = StepKind::done;
  return step;
}

MachineStep Exchange::Drive(Machine& machine, std::vector<std::uint8_t> input) {
  for (;;) {
    MachineStep step = machine.Feed(input);
    if (!step.toSend.empty()) {
      const Wait wait = NextWait();
      const IoResult sent = wait.limit.count() > 0 ? channel_.SendAll(step.toSend, wait.limit)
                                                   : IoResult{IoStatus::timed_out, 0, 0};
      // The bytes may hold a password, so they are wiped whether or not the write succeeded.
      WipeMemory(step.toSend.data(), step.toSend.size());
      step.toSend.clear();
      if (sent.status != IoStatus::ok) {
        MachineStep broken = Broken(machine, sent, wait, true);
        // What the machine had finished before this write still counts.
        for (StepEvent& event : step.finished) {
          if (event.stage != broken.failure.stage) report_(std::move(event));
        }
        return broken;
      }
      // The machine learns of the write only once it has fully succeeded.
      machine.Sent();
    }
    for (StepEvent& event : step.finished) report_(std::move(event));
    step.finished.clear();
    if (step.kind == StepKind::failed && step.failure.peer.empty()) step.failure.peer = PeerOf(step.failure.stage);
    if (step.kind == StepKind::secure) {
      MachineStep secured = Secure();
      if (secured.kind != StepKind::done) return secured;
      // After securing, the machine is fed again with no input; from then on, reads return
      // decrypted plain text.
      input.clear();
      continue;
    }
    if (step.kind != StepKind::need_more) return step;

    const Wait wait = NextWait();
    // With no time left, nothing is read and a timeout stands in; because byDeadline is set,
    // Broken names the deadline as the cause.
    const IoResult got =
        wait.limit.count() > 0 ? channel_.Receive(input, wait.limit) : IoResult{IoStatus::timed_out, 0, 0};
    if (got.status != IoStatus::ok) return Broken(machine, got, wait, false);
  }
}

}  // namespace velmor::db::net
