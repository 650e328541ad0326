/*
 * Gives tests a raw loopback TCP peer on Winsock: a listener on a system-chosen port, accept and
 * receive that wait at most a given number of milliseconds, sends that loop until all bytes are
 * out, and three ways to close. Handles cross the interface as Handle and are cast back to SOCKET
 * by S. Every socket opened here is made non-inheritable, and the first listener starts Winsock.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/unit/net/PeerSocket.h"

namespace velmor::test::peer {

namespace {
SOCKET S(Handle h) { return static_cast<SOCKET>(h); }

// The static local runs WSAStartup on the first call only, even when several threads call at once;
// later calls do nothing.
void Startup() {
  static const bool ready = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)ready;
}

// Tests start child processes from other threads while a peer runs; a
// child that inherited the peer's socket would keep its connection open
// after the peer closed it.
void KeepFromChildren(SOCKET s) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

bool WaitReadable(SOCKET s, int ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  // Splits milliseconds into seconds and microseconds, so 1500 gives {1, 500000}. Winsock ignores
  // select's first argument.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &tv) > 0;
}
}  // namespace

Handle ListenLoopback(std::uint16_t& port) {
  Startup();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoHandle;
  KeepFromChildren(s);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, so bind takes a free port, which getsockname then writes
  // back into a.
  int length = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    closesocket(s);
    return kNoHandle;
  }
  port = ntohs(a.sin_port);
  return static_cast<Handle>(s);
}

Handle AcceptWithin(Handle listener, int ms) {
  if (!WaitReadable(S(listener), ms)) return kNoHandle;
  const SOCKET s = accept(S(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoHandle;
  KeepFromChildren(s);
  return static_cast<Handle>(s);
}

int ReceiveWithin(Handle socket, char* buffer, int size, int ms) {
  if (!WaitReadable(S(socket), ms)) return -1;
  const int n = recv(S(socket), buffer, size, 0);
  if (n == SOCKET_ERROR) {
    const int error = WSAGetLastError();
    // A return of -1 means timeout and -2 means another error. A reset or abort reads as 0, the
    // same as an orderly close.
    return (error == WSAECONNRESET || error == WSAECONNABORTED) ? 0 : -2;
  }
  return n;
}

bool SendAll(Handle socket, const char* bytes, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const int n = send(S(socket), bytes + sent, static_cast<int>(size - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseGracefully(Handle socket) {
  shutdown(S(socket), SD_SEND);
  closesocket(S(socket));
}

void CloseWithReset(Handle socket) {
  // Linger on with a zero timeout makes closesocket reset the connection instead of closing it in
  // order.
  linger l{1, 0};
  setsockopt(S(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  closesocket(S(socket));
}

void Close(Handle socket) { closesocket(S(socket)); }

std::uint16_t UnusedLoopbackPort() {
  std::uint16_t port = 0;
  const Handle h = ListenLoopback(port);
  if (h != kNoHandle) Close(h);
  return port;
}

}  // namespace velmor::test::peer
