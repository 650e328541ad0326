#pragma once
// A fake server (or proxy) on 127.0.0.1 that plays a script of bytes,
// pauses, reads and closes against the first client that connects, on its
// own thread. It does what real peers will not: stay silent, close in the
// middle of a packet, answer with junk.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/net/PeerSocket.h"

namespace velmor::test {

struct PeerAction {
  enum class Kind { send, pause, read_bytes, read_until, read_packet, close, reset };
  Kind kind = Kind::send;
  std::string bytes;                   // send: what to send; read_until: the terminator
  std::chrono::milliseconds time{0};   // pause
  std::size_t count = 0;               // read_bytes

  static PeerAction Send(std::string bytes) { return {Kind::send, std::move(bytes), {}, 0}; }
  static PeerAction Pause(std::chrono::milliseconds time) { return {Kind::pause, {}, time, 0}; }
  static PeerAction ReadBytes(std::size_t count) { return {Kind::read_bytes, {}, {}, count}; }
  static PeerAction ReadUntil(std::string terminator) { return {Kind::read_until, std::move(terminator), {}, 0}; }
  // One MySQL packet: int<3> length, int<1> sequence id, payload.
  static PeerAction ReadPacket() { return {Kind::read_packet, {}, {}, 0}; }
  static PeerAction Close() { return {Kind::close, {}, {}, 0}; }   // FIN
  static PeerAction Reset() { return {Kind::reset, {}, {}, 0}; }   // RST
};

class ScriptedPeer {
 public:
  // Listens at once; the script starts when the first client connects.
  // When the script ends without closing, the peer stays connected and
  // silent, recording what the client sends, until the client closes or
  // the peer is destroyed.
  explicit ScriptedPeer(std::vector<PeerAction> script);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::uint16_t Port() const { return port_; }
  // Waits (at most `wait`) for the client to close or the script to close,
  // then returns every byte the client sent.
  std::string Received(std::chrono::milliseconds wait = std::chrono::milliseconds(5000));
  bool ClientConnected() const { return connected_; }

 private:
  void Run();
  bool ReadInto(std::string& into, std::size_t atLeast);

  std::vector<PeerAction> script_;
  std::uint16_t port_ = 0;
  peer::Handle listener_ = peer::kNoHandle;
  peer::Handle client_ = peer::kNoHandle;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> connected_{false};
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

}  // namespace velmor::test
