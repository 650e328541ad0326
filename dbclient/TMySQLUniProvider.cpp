/*
 * Registers provider "MySQL" and opens its sessions through the network layer, turning a failed
 * attempt into DatabaseError.
 */
#include "dbclient/TMySQLUniProvider.h"

#include "dbclient/DatabaseError.h"
#include "dbclient/net/Session.h"

namespace velmor::db {

TMySQLUniProvider::TMySQLUniProvider() : TUniProvider(u"MySQL") {}

std::unique_ptr<DbSession> TMySQLUniProvider::OpenSession(const ConnectionSettings& settings,
                                                          const ConnectOptions& options) const {
  ConnectFailure failure;
  // `failure` is filled only when the attempt fails and no session is returned.
  std::unique_ptr<net::Session> session = net::OpenSession(settings, options, failure);
  if (!session) throw DatabaseError(std::move(failure));
  // The network session is handed back as the DbSession itself.
  return session;
}

}  // namespace velmor::db
