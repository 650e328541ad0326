#pragma once
// One MySQL session, opened directly or through an HTTP CONNECT tunnel:
// name lookup and TCP connection under one time limit, then the tunnel and
// the login, each a machine that Session::Run drives over the connection
// under the read limit; after the login, on request, a long transfer and an
// idle hold on the same session. A new connection every time.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "dbclient/ConnectFailure.h"
#include "dbclient/ConnectionSettings.h"
#include "dbclient/DbSession.h"
#include "dbclient/Machine.h"
#include "dbclient/net/Exchange.h"
#include "dbclient/net/FailureText.h"
#include "dbclient/net/Socket.h"

namespace velmor::db::net {

class Session final : public DbSession {
 public:
  using Clock = std::chrono::steady_clock;

  // `deadline`: when the attempt, its quit included, must be over; the
  // quit's one send is cut short by it. `report` hears of every stage a
  // machine finishes.
  Session(Socket socket, TimeLimits limits, std::optional<Clock::time_point> deadline, Route route,
          Exchange::Report report);
  // Closes the connection (without COM_QUIT when Quit was not called).
  ~Session() override;

  // Drives `machine` over this session's connection until it is done or
  // failed: the one place where a machine meets the connection, so a
  // layer beneath the MySQL protocol (TLS) goes in here and nowhere else.
  // `input`: bytes already received for it.
  MachineStep Run(Machine& machine, std::vector<std::uint8_t> input = {});

  // Pulls `bytes` bytes of result through the session and reports the
  // stage transfer with its figures. False with `failure` filled (stage
  // transfer, with the bytes reached) when it did not get through.
  bool Transfer(std::uint64_t bytes, ConnectFailure& failure);
  // Leaves the session idle for `idle`, watching the connection all the
  // while so that a cut is seen (and timed) when it comes, then COM_PING
  // under the read limit. False with `failure` filled (stage hold, with the
  // idle time when the cut was seen).
  bool Hold(std::chrono::milliseconds idle, ConnectFailure& failure);

  // No more step reports (the one who listened is going).
  void StopReporting() { report_ = nullptr; }

  // Ends the session politely: COM_QUIT (MySQL client/server protocol,
  // "COM_QUIT"), then the socket is closed. The server may answer with an
  // ERR, close at once or stay silent: all are fine, and nothing here waits
  // for an answer, so Quit never takes longer than one bounded send.
  void Quit() noexcept;
  void Close() noexcept override { Quit(); }
  bool IsOpen() const noexcept { return socket_.IsOpen(); }
  // "host:port" of the server.
  const std::string& Peer() const noexcept { return route_.serverPeer; }

 private:
  void Report(StepEvent event) const {
    if (report_) report_(std::move(event));
  }

  Socket socket_;
  TimeLimits limits_;
  std::optional<Clock::time_point> deadline_;
  Route route_;
  Exchange::Report report_;
};

// Connects and logs in. On any failure returns nullptr with `failure`
// filled (stage, cause, OS error, server error, English message; never a
// password). Blocks the calling thread for as long as the attempt takes.
std::unique_ptr<Session> OpenSession(const ConnectionSettings& settings, const ConnectOptions& options,
                                     ConnectFailure& failure);

}  // namespace velmor::db::net
