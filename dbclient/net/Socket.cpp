#include "dbclient/net/Socket.h"

#include <utility>

// Ownership of the handle is the same on every platform; only Close differs.
namespace velmor::db::net {

Socket::Socket(Socket&& other) noexcept
    : open_(std::exchange(other.open_, false)), handle_(std::exchange(other.handle_, 0)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    open_ = std::exchange(other.open_, false);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

Socket::~Socket() { Close(); }

}  // namespace velmor::db::net
