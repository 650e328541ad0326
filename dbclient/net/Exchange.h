#pragma once
// The one loop of the connection: it drives whichever machine is current
// (the CONNECT tunnel, then the login) over the socket, each read under the
// read limit. Reads, writes, step reports and OS errors happen here and
// nowhere else; the machines only judge bytes.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dbclient/ConnectionSettings.h"
#include "dbclient/Machine.h"
#include "dbclient/net/FailureText.h"
#include "dbclient/net/Socket.h"

namespace velmor::db::net {

class Exchange {
 public:
  using Clock = std::chrono::steady_clock;
  // Stamps a finished stage with its time and passes it on.
  using Report = std::function<void(StepEvent)>;

  Exchange(Socket& socket, const TimeLimits& limits, const Route& route, Report report)
      : socket_(socket), limits_(limits), route_(route), report_(std::move(report)) {}

  // Feeds `input` (bytes already received for this machine, may be empty),
  // then every byte read, and writes whatever the machine asks, until it is
  // done or failed. A broken or silent connection ends it failed, with the
  // message made by DescribeFailure.
  MachineStep Drive(Machine& machine, std::vector<std::uint8_t> input);

 private:
  MachineStep Broken(Machine& machine, const IoResult& io, bool sending) const;
  const std::string& PeerOf(Stage stage) const;

  Socket& socket_;
  const TimeLimits& limits_;
  const Route& route_;
  Report report_;
};

}  // namespace velmor::db::net
