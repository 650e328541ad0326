/*
 * Keeps living providers as plain pointers in one function-local list; providers add and remove
 * themselves, and Find looks them up by name.
 */
#include "dbclient/ProviderRegistry.h"

#include <algorithm>
#include <vector>

#include "dbclient/TUniProvider.h"

namespace velmor::db {

namespace {
std::vector<const TUniProvider*>& Providers() {
  // Constructed on first use, so providers built during static
  // initialisation find it ready.
  static std::vector<const TUniProvider*> providers;
  return providers;
}
}  // namespace

// Nothing prevents duplicates: a provider registered twice is listed twice.
void ProviderRegistry::Register(const TUniProvider& provider) { Providers().push_back(&provider); }

void ProviderRegistry::Unregister(const TUniProvider& provider) noexcept {
  auto& all = Providers();
  // Erase-remove drops every entry with this address, so one call undoes any number of
  // registrations.
  all.erase(std::remove(all.begin(), all.end(), &provider), all.end());
}

const TUniProvider* ProviderRegistry::Find(TextView name) noexcept {
  const auto& all = Providers();
  // Walking from the back makes the latest registration win: with two "MySQL" providers the second
  // is found, and once it unregisters the first is found again.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (EqualsIgnoreAsciiCase((*it)->ProviderName(), name)) return *it;
  }
  return nullptr;
}

}  // namespace velmor::db
