/*
 * Supplies POSIX socket helpers for the scripted test peer: a loopback listener on a kernel-chosen
 * port, accept and receive bounded by poll timeouts, full sends, and graceful or resetting closes.
 * A Handle is the file descriptor cast, and kNoHandle reports failure. Callers listen, accept,
 * exchange data, then close each handle once.
 */
#include "tests/unit/net/PeerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velmor::test::peer {

namespace {
int Fd(Handle h) { return static_cast<int>(h); }

// Retries poll on EINTR with the full ms again; a timeout (0) or an error gives false.
bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}
}  // namespace

Handle ListenLoopback(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoHandle;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The zeroed sin_port asks the kernel for a free port, which getsockname then reads back into
  // port.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(fd);
    return kNoHandle;
  }
  port = ntohs(a.sin_port);
  return fd;
}

Handle AcceptWithin(Handle listener, int ms) {
  if (!WaitReadable(Fd(listener), ms)) return kNoHandle;
  const int fd = accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoHandle : fd;
}

// Returns -1 on timeout, -2 on a recv error, and 0 both for an orderly close and for ECONNRESET.
int ReceiveWithin(Handle socket, char* buffer, int size, int ms) {
  if (!WaitReadable(Fd(socket), ms)) return -1;
  const ssize_t n = recv(Fd(socket), buffer, static_cast<std::size_t>(size), 0);
  if (n < 0) return errno == ECONNRESET ? 0 : -2;
  return static_cast<int>(n);
}

bool SendAll(Handle socket, const char* bytes, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; the failure shows up as false
    // instead.
    const ssize_t n = send(Fd(socket), bytes + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseGracefully(Handle socket) {
  // Shutting down the write side sends FIN before the descriptor is released.
  shutdown(Fd(socket), SHUT_WR);
  close(Fd(socket));
}

void CloseWithReset(Handle socket) {
  // Lingering on with a zero timeout makes close discard unsent data and send RST.
  linger l{1, 0};
  setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(Fd(socket));
}

void Close(Handle socket) { close(Fd(socket)); }

std::uint16_t UnusedLoopbackPort() {
  // Stays 0 if no listener could be made.
  std::uint16_t port = 0;
  const Handle h = ListenLoopback(port);
  if (h != kNoHandle) Close(h);
  return port;
}

}  // namespace velmor::test::peer
