#pragma once
// Makes provider "PostgreSQL" available to connections. The program never
// connects through it, so opening a session only says so.
#include "dbclient/TUniProvider.h"

namespace velmor::db {

class TPostgreSQLUniProvider : public TUniProvider {
 public:
  TPostgreSQLUniProvider();
  std::unique_ptr<DbSession> OpenSession(const ConnectionSettings& settings,
                                         const ConnectOptions& options) const override;
};

}  // namespace velmor::db
