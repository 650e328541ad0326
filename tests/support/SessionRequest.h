#pragma once
// One attempt as the network tests write it: what to connect to and how,
// side by side, opened in one call.
#include <memory>

#include "dbclient/ConnectionSettings.h"
#include "dbclient/net/Session.h"

namespace velmor::test {

struct SessionRequest {
  db::ConnectionSettings settings;
  db::ConnectOptions options;
};

inline std::unique_ptr<db::net::Session> OpenSession(const SessionRequest& r, db::ConnectFailure& failure) {
  return db::net::OpenSession(r.settings, r.options, failure);
}

}  // namespace velmor::test
