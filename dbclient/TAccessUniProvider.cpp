/*
 * Registers provider "Access", whose sessions can never be opened.
 */
#include "dbclient/TAccessUniProvider.h"

#include "dbclient/ProviderFailures.h"

namespace velmor::db {

TAccessUniProvider::TAccessUniProvider() : TUniProvider(u"Access") {}

std::unique_ptr<DbSession> TAccessUniProvider::OpenSession(const ConnectionSettings&, const ConnectOptions&) const {
  // Always throws, so a connection naming this provider fails at Connect with a settings-stage
  // error.
  throw ProviderCannotConnect(ProviderName());
}

}  // namespace velmor::db
