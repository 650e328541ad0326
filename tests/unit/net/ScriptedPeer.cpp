#include "tests/unit/net/ScriptedPeer.h"

#include <stdexcept>

namespace velmor::test {

namespace {
constexpr int kSliceMs = 20;  // how often a waiting peer looks at its stop flag
}

ScriptedPeer::ScriptedPeer(std::vector<PeerAction> script) : script_(std::move(script)) {
  listener_ = peer::ListenLoopback(port_);
  if (listener_ == peer::kNoHandle) throw std::runtime_error("scripted peer: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  stop_ = true;
  thread_.join();
  if (client_ != peer::kNoHandle) peer::Close(client_);
  peer::Close(listener_);
}

std::string ScriptedPeer::Received(std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!finished_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(mutex_);
  return received_;
}

// Reads until `into` holds at least `atLeast` bytes; false when the client
// closed first or the peer is being stopped.
bool ScriptedPeer::ReadInto(std::string& into, std::size_t atLeast) {
  char buffer[4096];
  while (into.size() < atLeast) {
    if (stop_) return false;
    const int n = peer::ReceiveWithin(client_, buffer, sizeof buffer, kSliceMs);
    if (n == -1) continue;
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void ScriptedPeer::Run() {
  while (!stop_ && client_ == peer::kNoHandle) client_ = peer::AcceptWithin(listener_, kSliceMs);
  if (client_ == peer::kNoHandle) {
    finished_ = true;
    return;
  }
  connected_ = true;
  std::string pending;  // read but not yet matched by a read action
  for (const PeerAction& action : script_) {
    if (stop_) break;
    switch (action.kind) {
      case PeerAction::Kind::send:
        peer::SendAll(client_, action.bytes.data(), action.bytes.size());
        break;
      case PeerAction::Kind::pause: {
        const auto until = std::chrono::steady_clock::now() + action.time;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        break;
      }
      case PeerAction::Kind::read_bytes:
        if (!ReadInto(pending, action.count)) goto done;
        pending.erase(0, action.count);
        break;
      case PeerAction::Kind::read_until:
        for (;;) {
          const std::size_t at = pending.find(action.bytes);
          if (at != std::string::npos) {
            pending.erase(0, at + action.bytes.size());
            break;
          }
          if (!ReadInto(pending, pending.size() + 1)) goto done;
        }
        break;
      case PeerAction::Kind::read_packet: {
        if (!ReadInto(pending, 4)) goto done;
        const std::size_t length = static_cast<std::uint8_t>(pending[0]) |
                                   (std::size_t{static_cast<std::uint8_t>(pending[1])} << 8) |
                                   (std::size_t{static_cast<std::uint8_t>(pending[2])} << 16);
        if (!ReadInto(pending, 4 + length)) goto done;
        pending.erase(0, 4 + length);
        break;
      }
      case PeerAction::Kind::close:
        peer::CloseGracefully(client_);
        client_ = peer::kNoHandle;
        finished_ = true;
        return;
      case PeerAction::Kind::reset:
        peer::CloseWithReset(client_);
        client_ = peer::kNoHandle;
        finished_ = true;
        return;
    }
  }
  // Script over: stay connected and silent, recording, until the client
  // closes or the test is done with us.
  {
    std::string rest;
    ReadInto(rest, static_cast<std::size_t>(-1));
  }
done:
  finished_ = true;
}

}  // namespace velmor::test
