#pragma once
// Makes provider "MySQL" available to connections: the one the check uses.
#include "dbclient/TUniProvider.h"

namespace velmor::db {

class TMySQLUniProvider : public TUniProvider {
 public:
  TMySQLUniProvider();
  std::unique_ptr<DbSession> OpenSession(const ConnectionSettings& settings,
                                         const ConnectOptions& options) const override;
};

}  // namespace velmor::db
