/*
 * Ties registration to lifetime: constructing a provider registers it and destroying it
 * unregisters it.
 */
#include "dbclient/TUniProvider.h"

#include "dbclient/ProviderRegistry.h"

namespace velmor::db {

TUniProvider::TUniProvider(Text name) : name_(std::move(name)) { ProviderRegistry::Register(*this); }

TUniProvider::~TUniProvider() { ProviderRegistry::Unregister(*this); }

}  // namespace velmor::db
