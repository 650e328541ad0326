#include "dbclient/OpenMySqlSession.h"

#include "dbclient/DatabaseError.h"
#include "dbclient/TUniConnection.h"

namespace velmor::db {

// PLACEHOLDER until the login (dbclient/net, dbclient/protocol) is wired in:
// every attempt fails before any network traffic.
std::unique_ptr<DbSession> OpenMySqlSession(const TUniConnection&) {
  ConnectFailure f;
  f.stage = Stage::settings;
  f.cause = Cause::provider_missing;
  f.clientMessage = "MySQL login is not available yet";
  throw DatabaseError(std::move(f));
}

}  // namespace velmor::db
