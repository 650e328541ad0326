#pragma once
// One TCP connection over IPv4, non-blocking underneath so that every wait
// has a bound: connect until a deadline, each send and each receive within a
// limit. POSIX sockets or Winsock 2, chosen by CMake.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dbclient/net/Ipv4Address.h"

namespace velmor::db::net {

enum class IoStatus {
  ok,
  timed_out,  // the deadline or limit ran out
  refused,    // connect only: refused or reset by the peer
  closed,     // the peer closed (or reset) the connection
  failed,     // any other OS error (osError says which)
};

struct IoResult {
  IoStatus status = IoStatus::ok;
  int osError = 0;        // errno / WSA error
  std::size_t bytes = 0;  // Receive: how many bytes arrived
};

class Socket {
 public:
  Socket() = default;
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  // A new socket connected to address:port, or the reason none is.
  IoResult Connect(const Ipv4Address& address, std::uint16_t port,
                   std::chrono::steady_clock::time_point deadline);
  // Sends every byte, waiting at most `limit` for room each time.
  IoResult SendAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit);
  // Waits at most `limit` for at least one byte; `bytes` tells how many.
  IoResult Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit);
  bool IsOpen() const noexcept { return open_; }
  void Close() noexcept;

 private:
  bool open_ = false;
  std::uintptr_t handle_ = 0;  // int fd (POSIX) or SOCKET (Windows)
};

// The OS's own words for an errno / WSA error, English where it has them.
std::string DescribeOsError(int osError);

}  // namespace velmor::db::net
