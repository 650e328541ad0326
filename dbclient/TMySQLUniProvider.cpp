#include "dbclient/TMySQLUniProvider.h"

#include "dbclient/OpenMySqlSession.h"

namespace velmor::db {

TMySQLUniProvider::TMySQLUniProvider() : TUniProvider(u"MySQL") {}

std::unique_ptr<DbSession> TMySQLUniProvider::OpenSession(const TUniConnection& connection) const {
  return OpenMySqlSession(connection);
}

}  // namespace velmor::db
