#pragma once
// Unit Adatok: the data module with the program's connection definitions and
// the database client's provider registrations.
#include "dbclient/TAccessUniProvider.h"
#include "dbclient/TMySQLUniProvider.h"
#include "dbclient/TPostgreSQLUniProvider.h"
#include "dbclient/TUniConnection.h"
#include "toolkit/Component.h"

namespace velmor::Adatok {

class TAdat : public vcl::TDataModule {
 public:
  TAdat();
  ~TAdat() override;  // connections close before the providers go

  // Declared first: they must exist before any connection connects, and
  // outlive the connections.
  db::TMySQLUniProvider MySQLUniProvider;
  db::TPostgreSQLUniProvider PostgreSQLUniProvider;
  db::TAccessUniProvider AccessUniProvider;

  // The local database of the maker's product; never connected here.
  db::TUniConnection UniConnection;
  // The maker's server; the check replaces its settings by connect string.
  db::TUniConnection UniConnectionMySQL;
};

// The process-wide reference, set by whoever creates the module (the
// application object) and cleared when it is freed.
extern TAdat* Adat;

}  // namespace velmor::Adatok
