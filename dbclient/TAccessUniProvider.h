#pragma once
// Makes provider "Access" available to connections. The program never
// connects through it, so opening a session only says so.
#include "dbclient/TUniProvider.h"

namespace velmor::db {

class TAccessUniProvider : public TUniProvider {
 public:
  TAccessUniProvider();
  std::unique_ptr<DbSession> OpenSession(const ConnectionSettings& settings,
                                         const ConnectOptions& options) const override;
};

}  // namespace velmor::db
