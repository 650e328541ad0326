#pragma once
// One open database session, owned by the connection that opened it.

namespace velmor::db {

class DbSession {
 public:
  DbSession() = default;
  DbSession(const DbSession&) = delete;
  DbSession& operator=(const DbSession&) = delete;
  virtual ~DbSession() = default;

  // Ends the session politely (the protocol's quit, then the socket is
  // closed). Disconnect must not fail, so neither may this.
  virtual void Close() noexcept = 0;
};

}  // namespace velmor::db
