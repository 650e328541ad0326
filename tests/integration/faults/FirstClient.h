#pragma once
// Whether a program left a scripted peer alone, shown by an event rather than
// by waiting a while and finding nothing: a program's connect returns only
// once the kernel has finished the handshake, so a connection it made is
// already in the peer's accept queue when it returns. A marker connection
// made afterwards queues behind it, and the peer, which serves only its first
// client, then records the program's bytes instead of the marker's.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "dbclient/net/Socket.h"

namespace velmor::test {

// Ends with an empty line, so a script that first reads a request header
// takes it whole.
inline const std::string kFirstClientMarker = "VELMOR-MARKER / HTTP/1.0\r\n\r\n";

// Connects to 127.0.0.1:`port`, sends the marker and closes. False when the
// connection itself failed (the peer would then see nobody at all).
inline bool SendFirstClientMarker(std::uint16_t port) {
  using namespace std::chrono_literals;
  db::net::Socket marker;
  const db::net::Ipv4Address loopback{{127, 0, 0, 1}};
  if (marker.Connect(loopback, port, std::chrono::steady_clock::now() + 5s).status != db::net::IoStatus::ok) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kFirstClientMarker.data());
  const bool sent = marker.SendAll(std::span(bytes, kFirstClientMarker.size()), 5s).status == db::net::IoStatus::ok;
  marker.Close();
  return sent;
}

}  // namespace velmor::test
