#pragma once
// The one loop of the connection: it drives whichever machine is current
// (the CONNECT tunnel, the login, the TLS handshake the login asks for)
// over the connection, each read under the read limit. Reads, writes, step
// reports and OS errors happen here and nowhere else; the machines only
// judge bytes. Once TLS is on, the Channel encrypts and decrypts beneath.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbclient/ConnectionSettings.h"
#include "dbclient/Machine.h"
#include "dbclient/net/Channel.h"
#include "dbclient/net/FailureText.h"
#include "dbclient/tls/TlsClient.h"

namespace velmor::db::net {

class Exchange {
 public:
  using Clock = std::chrono::steady_clock;
  // Stamps a finished stage with its time and passes it on.
  using Report = std::function<void(StepEvent)>;

  // `deadline`: when the whole attempt must be over (TimeLimits::attempt),
  // if it has such a limit. `tls`: how to verify the server when a machine
  // asks to secure the connection (nullptr: none may).
  Exchange(Channel& channel, const TimeLimits& limits, std::optional<Clock::time_point> deadline, const Route& route,
           Report report, const tls::TlsPolicy* tls = nullptr)
      : channel_(channel),
        limits_(limits),
        deadline_(deadline),
        route_(route),
        report_(std::move(report)),
        tls_(tls) {}

  // Feeds `input` (bytes already received for this machine, may be empty),
  // then every byte read, and writes whatever the machine asks, until it is
  // done or failed. A broken or silent connection, or the deadline, ends it
  // failed, with the message made by DescribeFailure. A machine that asks
  // to secure the connection gets the TLS handshake run, and the
  // certificate judged, before it is fed again.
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
  // The TLS handshake and the verdict on the certificate; done with the
  // channel secured, or failed.
  MachineStep Secure();

  Channel& channel_;
  const TimeLimits& limits_;
  const std::optional<Clock::time_point> deadline_;
  const Route& route_;
  Report report_;
  const tls::TlsPolicy* tls_;
};

}  // namespace velmor::db::net
