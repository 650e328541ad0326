#pragma once
// A provider registration component: while one exists, connections whose
// provider name matches find it and open their sessions through it.
#include <memory>

#include "common/Text.h"
#include "dbclient/DbSession.h"
#include "common/Component.h"

namespace velmor::db {

class TUniConnection;

class TUniProvider : public TComponent {
 public:
  ~TUniProvider() override;

  const Text& ProviderName() const noexcept { return name_; }

  // Returns an open session, or throws DatabaseError.
  virtual std::unique_ptr<DbSession> OpenSession(const TUniConnection& connection) const = 0;

 protected:
  explicit TUniProvider(Text name);

 private:
  Text name_;
};

}  // namespace velmor::db
