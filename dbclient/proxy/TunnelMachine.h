#pragma once
// The HTTP CONNECT exchange (RFC 9110 section 9.3.6) as a machine with no
// I/O, in the same terms as the login: it hands out the request, is fed the
// proxy's reply as it arrives, and ends done (with the bytes that came after
// the reply's header, which belong to the database protocol) or failed.
//
//   send_connect --Sent()--> read_reply --200, header ended--> established
//                                       \--anything else----> failed
#include <vector>

#include "dbclient/Machine.h"
#include "dbclient/proxy/ConnectRequest.h"

namespace velmor::db::proxy {

enum class TunnelState { send_connect, read_reply, established, failed };

class TunnelMachine final : public Machine {
 public:
  // `description` is the step report once the request is out, such as
  // "CONNECT h:3306 sent to proxy p:8080"; it never holds the credentials.
  TunnelMachine(ConnectRequest request, std::string description);

  MachineStep Feed(std::span<const std::uint8_t> received) override;
  void Sent() override;
  Stage CurrentStage() const noexcept override;
  // What the reply said before it broke off: its status line, its schemes,
  // and a refusal that can already be told (its cause and words).
  bool Interrupted(ConnectFailure& failure) const override;

  TunnelState State() const noexcept { return state_; }

 private:
  MachineStep Fail(Cause cause, std::string message);

  TunnelState state_ = TunnelState::send_connect;
  ConnectRequest request_;
  std::string description_;
  std::vector<std::uint8_t> reply_;  // everything received so far
};

}  // namespace velmor::db::proxy
