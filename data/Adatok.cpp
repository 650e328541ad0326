/*
 * Defines the process-wide module pointer and builds the module: three providers first, then a
 * local PostgreSQL connection with fixed settings. The server connection follows, with every
 * setting taken from the build settings. It also gets the server's public key, the TLS mode, the
 * CA and the whole-attempt limit.
 */
#include "data/Adatok.h"

#include <string>

#include "common/BuildSettings.h"

namespace velmor::Adatok {

TAdat* Adat = nullptr;

TAdat::TAdat()
    : MySQLUniProvider(Own<db::TMySQLUniProvider>(u"MySQLUniProvider")),
      PostgreSQLUniProvider(Own<db::TPostgreSQLUniProvider>(u"PostgreSQLUniProvider")),
      AccessUniProvider(Own<db::TAccessUniProvider>(u"AccessUniProvider")),
      UniConnection(Own<db::TUniConnection>(u"UniConnection")),
      UniConnectionMySQL(Own<db::TUniConnection>(u"UniConnectionMySQL")) {
  // Neither connection keeps a stored password: the local one never connects
  // and the check supplies its own through the connect string.
  UniConnection->SetProviderName(u"PostgreSQL");
  UniConnection->SetServer(u"localhost");
  UniConnection->SetPort(8642);
  UniConnection->SetDatabase(u"quva");
  UniConnection->SetUsername(u"quva");

  const BuildSettings& build = GetBuildSettings();
  UniConnectionMySQL->SetProviderName(u"MySQL");
  UniConnectionMySQL->SetServer(Text(build.serverHost));
  UniConnectionMySQL->SetPort(build.serverPort);
  UniConnectionMySQL->SetDatabase(Text(build.dbName));
  UniConnectionMySQL->SetUsername(Text(build.dbUser));
  UniConnectionMySQL->SetLoginPrompt(false);
  UniConnectionMySQL->SetServerPublicKeyPem(std::string(build.serverPublicKeyPem));
  // TLS is required only when the build says so; otherwise it is turned off, not left optional.
  UniConnectionMySQL->SetTls(build.tlsRequired ? db::TlsMode::required : db::TlsMode::off);
  UniConnectionMySQL->SetServerCaPem(std::string(build.serverCaPem));
  // The current limits are read back first so that only the attempt limit changes and the others
  // keep their values.
  db::TimeLimits limits = UniConnectionMySQL->Limits();
  limits.attempt = kAttemptLimit;
  UniConnectionMySQL->SetLimits(limits);
}

}  // namespace velmor::Adatok
