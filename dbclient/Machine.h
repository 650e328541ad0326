#pragma once
// The language every exchange of the connection speaks, whatever its
// protocol: the HTTP CONNECT tunnel (proxy/TunnelMachine) and the MySQL login
// (protocol/LoginMachine) are machines that take the bytes received and
// answer with what to send and whether they need more, are done or failed.
// Neither touches a socket or a clock; net/Exchange drives them over one.
#include <cstdint>
#include <span>
#include <vector>

#include "dbclient/ConnectFailure.h"
#include "dbclient/StepEvent.h"

namespace velmor::db {

enum class StepKind {
  need_more,  // write toSend (if any), then read and Feed again
  done,       // the exchange succeeded; write toSend (if any); leftover is the next exchange's
  failed,     // see failure; nothing more is written
  secure,     // write toSend (if any), then put TLS on the connection and Feed again with nothing
};

struct MachineStep {
  StepKind kind = StepKind::need_more;
  std::vector<std::uint8_t> toSend;    // may carry a secret: the driver wipes it once sent
  std::vector<std::uint8_t> leftover;  // done: bytes received past this exchange's end
  ConnectFailure failure;              // failed: stage, cause and what the machine can say
  // Stages this call completed, with their facts; the driver adds the time.
  std::vector<StepEvent> finished;
};

class Machine {
 public:
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  virtual ~Machine() = default;

  // Every byte read since the last call: empty, a fragment or several
  // messages. The first call, with nothing read yet, may ask to send.
  virtual MachineStep Feed(std::span<const std::uint8_t> received) = 0;
  // The bytes of the last step's toSend are all written.
  virtual void Sent() {}
  // The stage to report should the connection break or stall now.
  virtual Stage CurrentStage() const noexcept = 0;
  // The connection broke or stalled: `failure` has the stage, cause and OS
  // error; the machine adds what it can tell of the exchange so far (a
  // refusal already readable goes into cause and clientMessage). True when
  // part of the awaited message had arrived.
  virtual bool Interrupted(ConnectFailure& failure) const {
    (void)failure;
    return false;
  }
};

}  // namespace velmor::db
