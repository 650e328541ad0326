#include "dbclient/net/Exchange.h"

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

MachineStep Exchange::Broken(Machine& machine, const IoResult& io, bool sending) const {
  MachineStep step;
  step.kind = StepKind::failed;
  ConnectFailure& f = step.failure;
  f.stage = machine.CurrentStage();
  f.cause = CauseOf(io.status);
  f.osError = io.status == IoStatus::timed_out ? 0 : io.osError;
  f.peer = PeerOf(f.stage);
  FailureContext context{route_, limits_, IoStatus::failed, false, false, {}};
  context.io = io.status;
  context.sending = sending;
  if (!sending) context.partial = machine.Interrupted(f);
  f.clientMessage = DescribeFailure(f, context);
  return step;
}

MachineStep Exchange::Drive(Machine& machine, std::vector<std::uint8_t> input) {
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (;;) {
    MachineStep step = machine.Feed(input);
    if (!step.toSend.empty()) {
      const IoResult sent = socket_.SendAll(step.toSend, limits_.read);
      WipeMemory(step.toSend.data(), step.toSend.size());
      step.toSend.clear();
      if (sent.status != IoStatus::ok) {
        MachineStep broken = Broken(machine, sent, true);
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

    const IoResult got = socket_.Receive(chunk, limits_.read);
    if (got.status != IoStatus::ok) return Broken(machine, got, false);
    input.assign(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.bytes));
  }
}

}  // namespace velmor::db::net
