/*
 * Winsock implementation of Socket: a non-blocking socket whose every wait goes through select
 * with a deadline, so Connect, SendAll and Receive each return within their bound. Connect starts
 * Winsock itself, closes any earlier socket, and leaves the object closed on every failure.
 * WinsockErrorText turns the WSA codes into text for DescribeOsError.
 */
#include "dbclient/net/Socket.h"

#include <algorithm>
#include <cstring>

#include "common/Text.h"
#include "dbclient/net/win32/Winsock.h"

namespace velmor::db::net {

namespace {

using Clock = std::chrono::steady_clock;

SOCKET Handle(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

// Rounds the time left up to whole microseconds so a wait is never cut short by truncation, and
// clamps a past deadline to zero so select only polls.
timeval Remaining(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left < 0) left = 0;
  timeval tv{};
  tv.tv_sec = static_cast<long>(left / 1000000);
  tv.tv_usec = static_cast<long>(left % 1000000);
  return tv;
}

enum class Wait { read, write, connect };

// select() with a deadline. Returns 1 when ready, 0 on time-out, -1 with
// the error in `error`. A failed non-blocking connect shows up in the
// exception set (Winsock's "connect" remarks), not in the write set.
int WaitFor(SOCKET s, Wait what, Clock::time_point deadline, int& error) {
  // The sets are rebuilt on each pass because select overwrites them with the ready sockets.
  for (;;) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if (what == Wait::read) FD_SET(s, &readable);
    if (what != Wait::read) FD_SET(s, &writable);
    // For connect, the write set signals success and the exception set signals failure. Either
    // counts as ready, and Connect reads SO_ERROR to tell them apart.
    if (what == Wait::connect) FD_SET(s, &failed);
    timeval tv = Remaining(deadline);
    // Winsock ignores the first argument of select, so 0 is passed instead of a highest descriptor
    // plus one.
    const int rc = ::select(0, &readable, &writable, &failed, &tv);
    if (rc == SOCKET_ERROR) {
      error = WSAGetLastError();
      return -1;
    }
    if (rc == 0 && Clock::now() < deadline) continue;  // woke early: wait on
    return rc > 0 ? 1 : 0;
  }
}

IoResult Failure(IoStatus status, int osError) {
  IoResult r;
  r.status = status;
  r.osError = osError;
  return r;
}

}  // namespace

bool EnsureWinsock() {
  // A function-local static is initialised once even under concurrent first calls. WSAStartup
  // therefore runs at most once per process, and its result is remembered, failure included.
  static const bool ready = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

std::string WinsockErrorText(int error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::string text;
  if (length == 0 || buffer == nullptr) {
    // No English table on this system: the system's own language will do.
    if (buffer != nullptr) LocalFree(buffer);
    buffer = nullptr;
    const DWORD again = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (again == 0 || buffer == nullptr) return "Winsock error " + std::to_string(error);
  }
  Text wide(reinterpret_cast<const char16_t*>(buffer));
  LocalFree(buffer);
  // Trailing line breaks, spaces and full stops are trimmed so the text can sit inside a sentence;
  // a message ending in ".\r\n" loses those three characters.
  while (!wide.empty() && (wide.back() == u'\r' || wide.back() == u'\n' || wide.back() == u' ' ||
                           wide.back() == u'.')) {
    wide.pop_back();
  }
  text = ToUtf8(wide);
  return text;
}

void Socket::Close() noexcept {
  if (open_) {
    ::closesocket(Handle(handle_));
    open_ = false;
  }
}

IoResult Socket::Connect(const Ipv4Address& address, std::uint16_t port, Clock::time_point deadline) {
  // Any earlier connection is dropped first, so a Socket holds at most one handle.
  Close();
  if (!EnsureWinsock()) return Failure(IoStatus::failed, WSASYSNOTREADY);
  // Not inherited by child processes; Windows before 7 SP1 does not know the
  // flag (WSAEINVAL) and gets a plain socket.
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
    s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
  }
  if (s == INVALID_SOCKET) return Failure(IoStatus::failed, WSAGetLastError());
  handle_ = static_cast<std::uintptr_t>(s);
  open_ = true;
  u_long nonBlocking = 1;
  // FIONBIO is an unsigned constant that mingw's ioctlsocket takes as long.
  if (::ioctlsocket(s, static_cast<long>(static_cast<std::uint32_t>(FIONBIO)), &nonBlocking) != 0) {
    const int error = WSAGetLastError();
    Close();
    return Failure(IoStatus::failed, error);
  }
  // The login is a few small request/answer exchanges: no Nagle delay.
  const BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  std::memcpy(&to.sin_addr.s_addr, address.octets.data(), 4);
  int error = 0;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
    error = WSAGetLastError();
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect, and the outcome is learnt
    // from the wait and SO_ERROR. If the wait itself fails, `error` already holds its code.
    if (error == WSAEWOULDBLOCK) {
      error = 0;
      const int ready = WaitFor(s, Wait::connect, deadline, error);
      if (ready == 0) {
        Close();
        return Failure(IoStatus::timed_out, 0);
      }
      if (ready > 0) {
        int soError = 0;
        int length = sizeof soError;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length) != 0) {
          soError = WSAGetLastError();
        }
        error = soError;
      }
    }
  }
  if (error == 0) return {};
  Close();
  // Refused and reset map to refused, and the stack's own time-out maps to timed_out, matching the
  // statuses the deadline and the POSIX code give.
  switch (error) {
    case WSAECONNREFUSED:
    case WSAECONNRESET:
      return Failure(IoStatus::refused, error);
    case WSAETIMEDOUT:
      return Failure(IoStatus::timed_out, error);
    default:
      return Failure(IoStatus::failed, error);
  }
}

IoResult Socket::SendAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) {
  if (!open_) return Failure(IoStatus::closed, 0);
  const SOCKET s = Handle(handle_);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send takes an int length, so more than 0x7FFFFFFF bytes go out in several calls.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - sent, 0x7FFFFFFF);
    const int n = ::send(s, reinterpret_cast<const char*>(bytes.data() + sent), static_cast<int>(chunk), 0);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int error = WSAGetLastError();
    // The limit bounds each wait for buffer room, not the whole send. A slow but moving peer can
    // therefore take longer than the limit in total.
    if (error == WSAEWOULDBLOCK) {
      int waitError = 0;
      const int ready = WaitFor(s, Wait::write, Clock::now() + limit, waitError);
      if (ready == 0) return Failure(IoStatus::timed_out, 0);
      if (ready < 0) return Failure(IoStatus::failed, waitError);
      continue;
    }
    // These three codes mean the connection is gone rather than that the call went wrong, hence
    // closed.
    if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN) {
      return Failure(IoStatus::closed, error);
    }
    return Failure(IoStatus::failed, error);
  }
  return {};
}

IoResult Socket::Receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds limit) {
  if (!open_) return Failure(IoStatus::closed, 0);
  const SOCKET s = Handle(handle_);
  // Unlike SendAll, one deadline covers every retry of this call.
  const auto deadline = Clock::now() + limit;
  // recv also takes an int length, so a larger buffer is filled with at most 0x7FFFFFFF bytes per
  // call.
  const std::size_t chunk = std::min<std::size_t>(buffer.size(), 0x7FFFFFFF);
  for (;;) {
    // Wait first: in a request/answer exchange the answer is rarely there
    // yet, and a recv that only says WSAEWOULDBLOCK is a call for nothing.
    int waitError = 0;
    const int ready = WaitFor(s, Wait::read, deadline, waitError);
    if (ready == 0) return Failure(IoStatus::timed_out, 0);
    if (ready < 0) return Failure(IoStatus::failed, waitError);
    const int n = ::recv(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(chunk), 0);
    if (n > 0) {
      IoResult r;
      r.bytes = static_cast<std::size_t>(n);
      return r;
    }
    if (n == 0) return Failure(IoStatus::closed, 0);
    const int error = WSAGetLastError();
    // select can report readable and recv still find nothing; in that case the loop waits again
    // under the same deadline.
    if (error == WSAEWOULDBLOCK) continue;
    if (error == WSAECONNRESET || error == WSAECONNABORTED) return Failure(IoStatus::closed, error);
    return Failure(IoStatus::failed, error);
  }
}

std::string DescribeOsError(int osError) { return WinsockErrorText(osError); }

}  // namespace velmor::db::net
