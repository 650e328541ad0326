/*
 * Registers provider "PostgreSQL", whose sessions can never be opened.
 */
#include "dbclient/TPostgreSQLUniProvider.h"

#include "dbclient/ProviderFailures.h"

namespace velmor::db {

TPostgreSQLUniProvider::TPostgreSQLUniProvider() : TUniProvider(u"PostgreSQL") {}

std::unique_ptr<DbSession> TPostgreSQLUniProvider::OpenSession(const ConnectionSettings&, const ConnectOptions&) const {
  // Always throws, so a connection naming this provider fails at Connect.
  throw ProviderCannotConnect(ProviderName());
}

}  // namespace velmor::db
