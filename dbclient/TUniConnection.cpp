/*
 * Holds the settings that connect strings and setters change, and on Connect finds the provider by
 * name and asks it for a session. Connect always drops any open session first, so after a throw
 * the connection is not connected.
 */
#include "dbclient/TUniConnection.h"

#include <new>

#include "common/Exception.h"
#include "dbclient/ConnectString.h"
#include "dbclient/DatabaseError.h"
#include "dbclient/ProviderFailures.h"
#include "dbclient/ProviderRegistry.h"
#include "dbclient/TUniProvider.h"

namespace velmor::db {

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() { Disconnect(); }

void TUniConnection::SetConnectString(TextView text) {
  // The text is applied to a copy; settings_ stays untouched until the whole string is accepted.
  ConnectStringResult result = ApplyConnectString(text, settings_);
  // Throwing before the assignment is what makes a rejected string change nothing.
  if (result.error) throw ConnectStringRejected(std::move(*result.error));
  settings_ = std::move(result.settings);
}

void TUniConnection::Connect() {
  // Closing first means a failed attempt below leaves no old session behind.
  Disconnect();
  // The provider is looked up at every Connect, so one registered or removed since the last
  // attempt is seen.
  const TUniProvider* provider = ProviderRegistry::Find(settings_.providerName);
  if (!provider) throw ProviderNotRegistered(settings_.providerName);
  try {
    session_ = provider->OpenSession(settings_, options_);
  } catch (const Exception&) {
    // Exceptions of our own class, DatabaseError included, pass through unchanged.
    throw;
  } catch (const std::bad_alloc&) {
    // Out-of-memory is passed on rather than reported as a failed connection.
    throw;
  } catch (const std::exception& e) {
    // Whatever goes wrong in the attempt is a failed connection to the
    // caller, who catches only our own exception class.
    ConnectFailure f;
    f.cause = Cause::network_error;
    f.clientMessage = std::string("Connection attempt failed: ") + e.what();
    throw DatabaseError(std::move(f));
  }
  // A provider that returns nothing without throwing is still reported as a failure, keeping the
  // rule that Connect either connects or throws.
  if (!session_) {
    ConnectFailure f;
    f.clientMessage = "The " + ToUtf8(provider->ProviderName()) + " provider opened no session";
    throw DatabaseError(std::move(f));
  }
}

void TUniConnection::Disconnect() noexcept {
  if (!session_) return;
  // session_ is emptied before Close runs, so Connected() is already false and a repeated
  // Disconnect does nothing; the session is destroyed when `closing` goes out of scope.
  std::unique_ptr<DbSession> closing = std::move(session_);
  closing->Close();
}

}  // namespace velmor::db
