/*
 * Builds the DatabaseError thrown when the connection's provider cannot be used, before any
 * network traffic.
 */
#include "dbclient/ProviderFailures.h"

namespace velmor::db {

namespace {
// Every failure made here has stage settings and cause provider_missing, including a provider that
// is registered but cannot connect.
DatabaseError SettingsFailure(std::string message) {
  ConnectFailure f;
  f.stage = Stage::settings;
  f.cause = Cause::provider_missing;
  f.clientMessage = std::move(message);
  return DatabaseError(std::move(f));
}
}  // namespace

DatabaseError ProviderNotRegistered(TextView providerName) {
  // An empty name gets its own wording instead of quoting an empty pair of quotes.
  if (providerName.empty()) return SettingsFailure("No provider name is set for the connection");
  return SettingsFailure("No provider is registered under the name \"" + ToUtf8(providerName) + "\"");
}

DatabaseError ProviderCannotConnect(TextView providerName) {
  return SettingsFailure("The " + ToUtf8(providerName) + " provider cannot open connections in this program");
}

}  // namespace velmor::db
