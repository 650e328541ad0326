/*
 * Runs one COM_PING round trip as a machine. The first Feed call emits the framed ping with
 * sequence id 0, and every call appends the received bytes to a buffer until a whole frame has
 * arrived. That frame must be the only thing received and must be an OK or an ERR. An ERR is
 * copied into the failure as a server error, and anything else fails as a protocol violation.
 */
#include "dbclient/protocol/PingMachine.h"

#include "dbclient/protocol/ErrPacket.h"
#include "dbclient/protocol/Frame.h"
#include "dbclient/protocol/OkPacket.h"

namespace velmor::db::protocol {

namespace {
// An OK to COM_PING is a handful of bytes, an ERR at most a few hundred.
constexpr std::size_t kMaxPingAnswer = 8 * 1024;
}  // namespace

MachineStep PingMachine::Feed(std::span<const std::uint8_t> received) {
  MachineStep step;
  // The ping rides on the first call's step, even when that call's received span is empty.
  if (!sent_) {
    sent_ = true;
    const std::uint8_t ping[] = {kComPing};
    AppendFrame(step.toSend, 0, ping);
  }
  buffer_.insert(buffer_.end(), received.begin(), received.end());
  // The lambda fills the same step, so a ping built on this call stays in toSend when a failure is
  // returned.
  const auto fail = [&step, this](Cause cause, std::string message) {
    step.kind = StepKind::failed;
    step.failure.stage = stage_;
    step.failure.cause = cause;
    step.failure.clientMessage = std::move(message);
    return step;
  };
  const Frame frame = ReadFrame(buffer_, kMaxPingAnswer);
  if (frame.status == FrameStatus::incomplete) return step;
  if (frame.status == FrameStatus::error) return fail(Cause::protocol_violation, "answer to COM_PING: " + frame.error);
  // Any bytes beyond the one frame mean the server sent more than the single answer, so they are
  // refused rather than kept.
  if (frame.consumed != buffer_.size()) {
    return fail(Cause::protocol_violation, "the server sent more than one packet in answer to COM_PING");
  }
  if (frame.payload.empty()) return fail(Cause::protocol_violation, "empty answer to COM_PING");
  if (frame.payload[0] == kErrHeader) {
    const Parsed<ErrPacket> err = ParseErrPacket(frame.payload);
    if (!err) return fail(Cause::protocol_violation, "answer to COM_PING: " + err.Error());
    step.failure.serverErrorCode = err->code;
    step.failure.sqlState = err->sqlState;
    step.failure.serverMessage = err->message;
    return fail(Cause::server_error, "the server answered COM_PING with error " + std::to_string(err->code));
  }
  if (frame.payload[0] != kOkHeader) {
    return fail(Cause::protocol_violation, "the answer to COM_PING is neither OK nor ERR");
  }
  const Parsed<OkPacket> ok = ParseOkPacket(frame.payload);
  if (!ok) return fail(Cause::protocol_violation, "answer to COM_PING: " + ok.Error());
  step.kind = StepKind::done;
  return step;
}

}  // namespace velmor::db::protocol
