#pragma once
// The MySQL provider's one step into the network: log in with the
// connection's settings (directly or through its HTTP proxy, under its time
// limits) and hand back the open session.
#include <memory>

#include "dbclient/DbSession.h"

namespace velmor::db {

class TUniConnection;

// Throws DatabaseError when the login does not succeed.
std::unique_ptr<DbSession> OpenMySqlSession(const TUniConnection& connection);

}  // namespace velmor::db
