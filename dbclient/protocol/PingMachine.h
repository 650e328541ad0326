#pragma once
// COM_PING (MySQL client/server protocol, "COM_PING"): int<1> 0x0E. The
// server answers with an OK_Packet (or an ERR). After an idle time it shows
// that the session survived it end to end: server, proxy tunnel and every
// NAT or firewall on the way still carry it.
#include <cstdint>
#include <span>
#include <vector>

#include "dbclient/Machine.h"

namespace velmor::db::protocol {

inline constexpr std::uint8_t kComPing = 0x0E;

class PingMachine final : public Machine {
 public:
  // `stage`: what a failure is reported as (the hold).
  explicit PingMachine(Stage stage = Stage::hold) : stage_(stage) {}

  // The first call sends COM_PING; the answer is one OK (done) or ERR
  // (failed, server_error). Anything else, or bytes after it, is a
  // protocol violation.
  MachineStep Feed(std::span<const std::uint8_t> received) override;
  Stage CurrentStage() const noexcept override { return stage_; }

 private:
  const Stage stage_;
  bool sent_ = false;
  std::vector<std::uint8_t> buffer_;  // a packet being read: an OK or an ERR, small
};

}  // namespace velmor::db::protocol
