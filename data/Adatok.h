#pragma once
// Unit Adatok: the data module with the program's connection definitions and
// the database client's provider registrations.
#include <chrono>

#include "dbclient/TAccessUniProvider.h"
#include "dbclient/TMySQLUniProvider.h"
#include "dbclient/TPostgreSQLUniProvider.h"
#include "dbclient/TUniConnection.h"
#include "common/Component.h"

namespace velmor::Adatok {

// The whole attempt's limit on UniConnectionMySQL, from the name lookup to
// the quit, on top of the 15-s connect and per-read limits: a proxy or server
// that answers each read just in time cannot keep the window frozen (the
// attempt runs on its thread) for longer than this. The console check's
// --deadline defaults to it, so both give up on a slow peer at the same time.
inline constexpr std::chrono::milliseconds kAttemptLimit{60000};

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
