#pragma once
// Unit Adatok: the data module with the program's connection definitions and
// the database client's provider registrations.
#include "dbclient/TAccessUniProvider.h"
#include "dbclient/TMySQLUniProvider.h"
#include "dbclient/TPostgreSQLUniProvider.h"
#include "dbclient/TUniConnection.h"
#include "common/Component.h"

namespace velmor::Adatok {

// Owns its components; they are freed with it, last created first, so the
// connections close before the providers they connected through go away.
class TAdat : public TDataModule {
 public:
  TAdat();

  // Created first: they must exist before any connection connects.
  db::TMySQLUniProvider* MySQLUniProvider;
  db::TPostgreSQLUniProvider* PostgreSQLUniProvider;
  db::TAccessUniProvider* AccessUniProvider;

  // The local database of the maker's product; never connected here.
  db::TUniConnection* UniConnection;
  // The maker's server; the check replaces its settings by connect string.
  db::TUniConnection* UniConnectionMySQL;
};

// The process-wide reference, set by whoever creates the module (the
// application object) and cleared when it is freed.
extern TAdat* Adat;

}  // namespace velmor::Adatok
