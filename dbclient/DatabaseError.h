#pragma once
#include <utility>

#include "common/Exception.h"
#include "dbclient/ConnectFailure.h"

namespace velmor::db {

// Raised by Connect for every failure of the attempt; its message is the
// failure's client message (which names the stage and cause).
class DatabaseError : public Exception {
 public:
  explicit DatabaseError(ConnectFailure failure)
      : Exception(FromUtf8(failure.clientMessage)), failure_(std::move(failure)) {}
  const ConnectFailure& Failure() const noexcept { return failure_; }

 private:
  ConnectFailure failure_;
};

}  // namespace velmor::db
