#pragma once
// The one loop of the connection: it drives whichever machine is current
// (the CONNECT tunnel, then the login) over the socket, each read under the
// read limit. Reads, writes, step reports and OS errors happen here and
// nowhere else; the machines only judge bytes.
#include <chrono>
#include <functional>
#include <optional>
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

  // `deadline`: when the whole attempt must be over (TimeLimits::attempt),
  // if it has such a limit.
  Exchange(Socket& socket, const TimeLimits& limits, std::optional<Clock::time_point> deadline, const Route& route,
           Report report)
      : socket_(socket), limits_(limits), deadline_(deadline), route_(route), report_(std::move(report)) {}

  // Feeds `input` (bytes already received for this machine, may be empty),
  // then every byte read, and writes whatever the machine asks, until it is
  // done or failed. A broken or silent connection, or the deadline, ends it
  // failed, with the message made by DescribeFailure.
  MachineStep Drive(Machine& machine, std::vector<std::uint8_t> input);

 private:
  // How long the next read or write may wait: the read limit, or what is
  // left before the deadline when that is shorter.
  struct Wait {
    std::chrono::milliseconds limit;
    bool byDeadline = false;
  };
  Wait NextWait() const;
  MachineStep Broken(Machine& machine, IoResult io, const Wait& wait, bool sending) const;
  const std::string& PeerOf(Stage stage) const;

  Socket& socket_;
  const TimeLimits& limits_;
  const std::optional<Clock::time_point> deadline_;
  const Route& route_;
  Report report_;
};

}  // namespace velmor::db::net
