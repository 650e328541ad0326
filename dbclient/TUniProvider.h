#pragma once
// A provider registration component: while one exists, connections whose
// provider name matches find it and open their sessions through it.
#include <memory>

#include "common/Component.h"
#include "common/Text.h"
#include "dbclient/ConnectionSettings.h"
#include "dbclient/DbSession.h"

namespace velmor::db {

class TUniProvider : public TComponent {
 public:
  ~TUniProvider() override;

  const Text& ProviderName() const noexcept { return name_; }

  // Returns an open session, or throws DatabaseError. The provider is
  // given the settings as values; it never reads the connection back.
  virtual std::unique_ptr<DbSession> OpenSession(const ConnectionSettings& settings,
                                                 const ConnectOptions& options) const = 0;

 protected:
  explicit TUniProvider(Text name);

 private:
  Text name_;
};

}  // namespace velmor::db
