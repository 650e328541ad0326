#pragma once
// A peer on loopback that sends its bytes one at a time, each well within any
// read limit, so that only a size cap or a deadline on the whole attempt can
// end what it holds up: the slow-drip fault tests and the window's deadline
// test use it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "tests/unit/net/PeerSocket.h"

namespace velmor::test {

// Accepts one client, reads up to `waitFor` (when given), then sends
// `bytes` one at a time, `interval` apart, until done or the client leaves.
class DripPeer {
 public:
  DripPeer(std::string waitFor, std::string bytes, std::chrono::milliseconds interval)
      : waitFor_(std::move(waitFor)), bytes_(std::move(bytes)), interval_(interval) {
    listener_ = peer::ListenLoopback(port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~DripPeer() {
    Stop();
    peer::Close(listener_);
  }
  std::uint16_t Port() const { return port_; }
  // The client may judge the last byte before the peer's thread has counted
  // it, so the count is read only once that thread is done.
  std::size_t Sent() {
    Stop();
    return sent_;
  }

 private:
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  void Run() {
    peer::Handle client = peer::kNoHandle;
    while (!stop_ && client == peer::kNoHandle) client = peer::AcceptWithin(listener_, 20);
    if (client == peer::kNoHandle) return;
    std::string got;
    char buffer[1024];
    while (!stop_ && !waitFor_.empty() && got.find(waitFor_) == std::string::npos) {
      const int n = peer::ReceiveWithin(client, buffer, sizeof buffer, 20);
      if (n == 0 || n == -2) break;
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    for (char c : bytes_) {
      if (stop_ || !peer::SendAll(client, &c, 1)) break;
      ++sent_;
      std::this_thread::sleep_for(interval_);
      // The client leaves once it has judged the bytes so far.
      if (peer::ReceiveWithin(client, buffer, sizeof buffer, 0) == 0) break;
    }
    peer::Close(client);
  }

  std::string waitFor_;
  std::string bytes_;
  std::chrono::milliseconds interval_;
  std::uint16_t port_ = 0;
  peer::Handle listener_ = peer::kNoHandle;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

}  // namespace velmor::test
