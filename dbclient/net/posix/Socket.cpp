#include "dbclient/net/Socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmor::db::net {

namespace {

using Clock = std::chrono::steady_clock;

int Fd(std::uintptr_t handle) { return static_cast<int>(handle); }

// Milliseconds left until `deadline`, rounded up so we never spin on a zero
// timeout just before it.
int RemainingMs(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Waits until the socket is ready for `events` or the deadline passes.
// Returns 1 when ready, 0 on time-out, -1 with errno on error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, RemainingMs(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0 && Clock::now() < deadline) continue;  // woke early: wait on
    return rc;
  }
}

IoResult Failure(IoStatus status, int osError) {
  IoResult r;
  r.status = status;
  r.osError = osError;
  return r;
}

}  // namespace

void Socket::Close() noexcept {
  if (open_) {
    ::close(Fd(handle_));
    open_ = false;
  }
}

IoResult Socket::Connect(const Ipv4Address& address, std::uint16_t port, Clock::time_point deadline) {
  Close();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return Failure(IoStatus::failed, errno);
  handle_ = static_cast<std::uintptr_t>(fd);
  open_ = true;
  // The login is a few small request/answer exchanges: no Nagle delay.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  std::memcpy(&to.sin_addr.s_addr, address.octets.data(), 4);
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  int error = rc == 0 ? 0 : errno;
  if (rc != 0 && (error == EINPROGRESS || error == EINTR)) {
    // A non-blocking connect completes when the socket becomes writable;
    // SO_ERROR then tells how (connect(2), "EINPROGRESS").
    const int ready = WaitFor(fd, POLLOUT, deadline);
    if (ready == 0) {
      Close();
      return Failure(IoStatus::timed_out, 0);
    }
    if (ready < 0) {
      error = errno;
    } else {
      socklen_t length = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
  }
  if (error == 0) return {};
  Close();
  switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
      return Failure(IoStatus::refused, error);
    case ETIMEDOUT:
      return Failure(IoStatus::timed_out, error);
    default:
      return Failure(IoStatus::failed, error);
  }
}

IoResult Socket::SendAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) {
  if (!open_) return Failure(IoStatus::closed, 0);
  const int fd = Fd(handle_);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      const int ready = WaitFor(fd, POLLOUT, Clock::now() + limit);
      if (ready == 0) return Failure(IoStatus::timed_out, 0);
      if (ready < 0) return Failure(IoStatus::failed, errno);
      continue;
    }
    if (error == EPIPE || error == ECONNRESET) return Failure(IoStatus::closed, error);
    return Failure(IoStatus::failed, error);
  }
  return {};
}

IoResult Socket::Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
  if (!open_) return Failure(IoStatus::closed, 0);
  const int fd = Fd(handle_);
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Wait first: in a request/answer exchange the answer is rarely there
    // yet, and a recv that only says EAGAIN is one system call for nothing.
    const int ready = WaitFor(fd, POLLIN, deadline);
    if (ready == 0) return Failure(IoStatus::timed_out, 0);
    if (ready < 0) return Failure(IoStatus::failed, errno);
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n > 0) {
      IoResult r;
      r.bytes = static_cast<std::size_t>(n);
      return r;
    }
    if (n == 0) return Failure(IoStatus::closed, 0);
    const int error = errno;
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) continue;
    if (error == ECONNRESET) return Failure(IoStatus::closed, error);
    return Failure(IoStatus::failed, error);
  }
}

std::string DescribeOsError(int osError) { return std::strerror(osError); }

}  // namespace velmor::db::net
