#pragma once
// One MySQL session, opened directly or through an HTTP CONNECT tunnel:
// name lookup and TCP connection under one time limit, then the tunnel and
// the login (with the TLS handshake when asked for), each a machine that
// Exchange drives over the connection under the read limit. A new
// connection every time.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dbclient/ConnectFailure.h"
#include "dbclient/ConnectionSettings.h"
#include "dbclient/DbSession.h"
#include "dbclient/Machine.h"
#include "dbclient/net/Channel.h"
#include "dbclient/net/FailureText.h"

namespace velmor::db::net {

class Session final : public DbSession {
 public:
  // `deadline`: when the attempt, its quit included, must be over; the
  // quit's one send is cut short by it.
  Session(Channel channel, TimeLimits limits, std::optional<std::chrono::steady_clock::time_point> deadline,
          Route route);
  // Closes the connection (without COM_QUIT when Quit was not called).
  ~Session() override;

  // Drives one more machine (a command after the login) over this
  // session's connection, inside TLS when the login put it on, under the
  // same read limit and deadline; `report` is told of the stages it ends.
  MachineStep Drive(Machine& machine, std::function<void(StepEvent)> report = {});

  // Ends the session politely: COM_QUIT (MySQL client/server protocol,
  // "COM_QUIT"), inside TLS when it is on, then the TLS session's
  // close_notify, then the socket is closed. The server may answer with an
  // ERR, close at once or stay silent: all are fine, and nothing here waits
  // for an answer, so Quit never takes longer than one bounded send.
  void Quit() noexcept;
  void Close() noexcept override { Quit(); }
  bool IsOpen() const noexcept { return channel_.IsOpen(); }
  bool Secured() const noexcept { return channel_.Secured(); }
  // "host:port" of the server.
  const std::string& Peer() const noexcept { return route_.serverPeer; }

 private:
  std::chrono::milliseconds QuitLimit() const;

  Channel channel_;
  TimeLimits limits_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  Route route_;
};

// Connects and logs in. On any failure returns nullptr with `failure`
// filled (stage, cause, OS error, server error, English message; never a
// password). Blocks the calling thread for as long as the attempt takes.
std::unique_ptr<Session> OpenSession(const ConnectionSettings& settings, const ConnectOptions& options,
                                     ConnectFailure& failure);

}  // namespace velmor::db::net
