#pragma once
// The providers that exist right now, by name. Provider components add and
// remove themselves over their lifetime; connections look them up when they
// connect. Everything runs on the one GUI thread, so there is no lock.
#include "common/Text.h"

namespace velmor::db {

class TUniProvider;

class ProviderRegistry {
 public:
  static void Register(const TUniProvider& provider);
  static void Unregister(const TUniProvider& provider) noexcept;
  // Names are compared ignoring ASCII letter case; the latest registration
  // wins. Null when none is registered under `name`.
  static const TUniProvider* Find(TextView name) noexcept;
};

}  // namespace velmor::db
