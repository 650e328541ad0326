#pragma once
// Progress of one connection attempt, for an administrator's console tool:
// which stage has just finished, how long after the start, and what it found.
#include <chrono>
#include <cstdint>
#include <string>

#include "dbclient/ConnectFailure.h"

namespace velmor::db {

struct StepEvent {
  Stage stage = Stage::settings;         // the stage that has just finished
  std::chrono::milliseconds elapsed{0};  // since the attempt started
  // English, never a password: the address found, the peer connected to,
  // the proxy's status line, the server's version and auth plugin, ...
  std::string detail;
  // The same facts as fields, for a front end that words them in its own
  // language (each empty where the stage has no such fact).
  std::string address;        // name_lookup: the IPv4 address found; tcp_connect: "a.b.c.d:port"
  std::string statusLine;     // proxy_reply: the proxy's status line
  std::string serverVersion;  // greeting: the server's version string
  std::string authPlugin;     // greeting: the server's default auth method, empty when it names none
  // transfer: bytes of the answer (framing included) and rows, how long
  // after the query the first row began to arrive, and the whole answer.
  std::uint64_t bytes = 0;
  std::uint64_t rows = 0;
  std::chrono::microseconds firstRow{0};
  std::chrono::microseconds duration{0};
  // hold: the idle time the session survived before COM_PING was answered.
  std::chrono::milliseconds idle{0};
};

}  // namespace velmor::db
