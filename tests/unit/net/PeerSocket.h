#pragma once
// The few socket calls a scripted test peer needs, on 127.0.0.1 only:
// POSIX sockets or Winsock 2, chosen by CMake like the client's own.
#include <cstddef>
#include <cstdint>

namespace velmor::test::peer {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// A listening TCP socket on 127.0.0.1 and a port the system picks.
Handle ListenLoopback(std::uint16_t& port);
// The next connection, or kNoHandle when none came within `ms`.
Handle AcceptWithin(Handle listener, int ms);
// > 0: bytes read; 0: the client closed; -1: nothing within `ms`; -2: error.
int ReceiveWithin(Handle socket, char* buffer, int size, int ms);
bool SendAll(Handle socket, const char* bytes, std::size_t size);
// FIN after everything sent, then close.
void CloseGracefully(Handle socket);
// RST instead of FIN (SO_LINGER with a zero time-out).
void CloseWithReset(Handle socket);
void Close(Handle socket);

// A TCP port on 127.0.0.1 that nothing listens on (it was free a moment ago).
std::uint16_t UnusedLoopbackPort();

}  // namespace velmor::test::peer
