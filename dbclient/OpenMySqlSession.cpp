/*
 * Turns the connection's settings and limits into net::ConnectOptions, opens a MySQL session
 * through the network layer, and wraps it so that a DbSession's Close ends it with the protocol's
 * quit. Failures come back as a filled ConnectFailure and are thrown as DatabaseError.
 */
#include "dbclient/OpenMySqlSession.h"

#include <utility>

#include "dbclient/DatabaseError.h"
#include "dbclient/TUniConnection.h"
#include "dbclient/net/Session.h"

namespace velmor::db {

namespace {

class MySqlSession final : public DbSession {
 public:
  explicit MySqlSession(std::unique_ptr<net::Session> session) : session_(std::move(session)) {}
  // Quit runs only while the session is still held; the reset then empties it, so a second Close
  // finds nothing and does nothing.
  void Close() noexcept override {
    if (session_) session_->Quit();
    session_.reset();
  }

 private:
  std::unique_ptr<net::Session> session_;
};

}  // namespace

// Reads every value through the connection's getters, so the attempt uses whatever settings,
// limits, pinned key and step observer are set when it is called.
std::unique_ptr<DbSession> OpenMySqlSession(const TUniConnection& connection) {
  const ConnectionSettings& s = connection.Settings();
  net::ConnectOptions options;
  options.host = s.server;
  options.port = s.port;
  options.user = s.username;
  options.password = s.password;
  options.database = s.database;
  options.proxyHost = s.proxy.hostName;
  options.proxyPort = s.proxy.port;
  options.proxyUser = s.proxy.userName;
  options.proxyPassword = s.proxy.password;
  options.limits.connect = connection.Limits().connect;
  options.limits.read = connection.Limits().read;
  options.pinnedPublicKeyPem = connection.ServerPublicKeyPem();
  options.onStep = connection.StepObserver();

  ConnectFailure failure;
  auto session = net::OpenSession(options, failure);
  // A null session means the attempt failed; `failure` then holds the stage, cause and client
  // message that become the exception's text.
  if (!session) throw DatabaseError(std::move(failure));
  return std::make_unique<MySqlSession>(std::move(session));
}

}  // namespace velmor::db
