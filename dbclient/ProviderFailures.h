#pragma once
// Failures found before any network traffic: the connection's provider.
#include "common/Text.h"
#include "dbclient/DatabaseError.h"

namespace velmor::db {

// No provider component is registered under the connection's provider name.
DatabaseError ProviderNotRegistered(TextView providerName);

// The provider is registered (the data module lists it) but this program
// carries no client for that database.
DatabaseError ProviderCannotConnect(TextView providerName);

}  // namespace velmor::db
