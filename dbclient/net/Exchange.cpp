#include "dbclient/net/Exchange.h"

#include <algorithm>

#include "common/Secret.h"

namespace velmor::db::net {

namespace {
constexpr std::size_t kReadChunk = 16 * 1024;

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
}  // namespace

const std::string& Exchange::PeerOf(Stage stage) const {
  return stage == Stage::proxy_request || stage == Stage::proxy_reply ? route_.proxyPeer : route_.serverPeer;
}

Exchange::Wait Exchange::NextWait() const {
  if (!deadline_) return {limits_.read};
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
  if (left < limits_.read) return {std::max(left, std::chrono::milliseconds(0)), true};
  return {limits_.read};
}

MachineStep Exchange::Broken(Machine& machine, IoResult io, const Wait& wait, bool sending) const {
  const bool deadline = wait.byDeadline && io.status == IoStatus::timed_out;
  MachineStep step;
  step.kind = StepKind::failed;
  ConnectFailure& f = step.failure;
  f.stage = machine.CurrentStage();
  f.cause = CauseOf(io.status);
  f.osError = io.status == IoStatus::timed_out ? 0 : io.osError;
  f.peer = PeerOf(f.stage);
  FailureContext context{route_, limits_, io.status, sending, false, {}};
  if (!sending) context.partial = machine.Interrupted(f);
  // The deadline is the cause, whatever the bytes so far would have said.
  if (deadline) f.cause = Cause::deadline;
  f.clientMessage = DescribeFailure(f, context);
  return step;
}

MachineStep Exchange::Drive(Machine& machine, std::vector<std::uint8_t> input) {
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (;;) {
    MachineStep step = machine.Feed(input);
    if (!step.toSend.empty()) {
      const Wait wait = NextWait();
      const IoResult sent = wait.limit.count() > 0 ? socket_.SendAll(step.toSend, wait.limit)
                                                   : IoResult{IoStatus::timed_out, 0, 0};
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
      machine.Sent();
    }
    for (StepEvent& event : step.finished) report_(std::move(event));
    step.finished.clear();
    if (step.kind == StepKind::failed && step.failure.peer.empty()) step.failure.peer = PeerOf(step.failure.stage);
    if (step.kind != StepKind::need_more) return step;

    const Wait wait = NextWait();
    const IoResult got =
        wait.limit.count() > 0 ? socket_.Receive(chunk, wait.limit) : IoResult{IoStatus::timed_out, 0, 0};
    if (got.status != IoStatus::ok) return Broken(machine, got, wait, false);
    input.assign(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.bytes));
  }
}

}  // namespace velmor::db::net
