#pragma once
// One MySQL session, opened directly or through an HTTP CONNECT tunnel:
// name lookup and TCP connection under one time limit, then the proxy's
// reply and every login packet each under the read limit, the login itself
// carried out by protocol::LoginMachine. A new connection every time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Text.h"
#include "dbclient/ConnectFailure.h"
#include "dbclient/net/Limits.h"
#include "dbclient/net/Socket.h"
#include "dbclient/net/StepEvent.h"

namespace velmor::db::net {

struct ConnectOptions {
  Text host;                  // the server, as written (sent to the proxy unchanged)
  std::int32_t port = 0;      // the server's port, 0..65535
  Text user, password, database;
  Text proxyHost;             // a proxy is used iff this is not blank
  std::int32_t proxyPort = 0;
  Text proxyUser, proxyPassword;  // Basic credentials when proxyUser is not empty
  Limits limits;
  std::string pinnedPublicKeyPem;  // the server's RSA key; empty: ask the server
  std::function<void(const StepEvent&)> onStep;  // optional progress reports
};

class Session {
 public:
  Session(Socket socket, Limits limits, std::string peer);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Closes the connection (without COM_QUIT when Quit was not called).
  ~Session();

  // Ends the session politely: COM_QUIT (MySQL client/server protocol,
  // "COM_QUIT"), then the socket is closed. The server may answer with an
  // ERR, close at once or stay silent: all are fine, and nothing here waits
  // for an answer, so Quit never takes longer than one bounded send.
  void Quit() noexcept;
  bool IsOpen() const noexcept { return socket_.IsOpen(); }
  // "host:port" of the server.
  const std::string& Peer() const noexcept { return peer_; }

 private:
  Socket socket_;
  Limits limits_;
  std::string peer_;
};

// Connects and logs in. On any failure returns nullptr with `failure`
// filled (stage, cause, OS error, server error, English message; never a
// password). Blocks the calling thread for as long as the attempt takes.
std::unique_ptr<Session> OpenSession(const ConnectOptions& options, ConnectFailure& failure);

}  // namespace velmor::db::net
