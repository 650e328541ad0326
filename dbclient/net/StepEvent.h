#pragma once
// Progress of one connection attempt, for an administrator's console tool:
// which stage has just finished, how long after the start, and what it found.
#include <chrono>
#include <string>

#include "dbclient/ConnectFailure.h"

namespace velmor::db::net {

struct StepEvent {
  Stage stage = Stage::settings;         // the stage that has just finished
  std::chrono::milliseconds elapsed{0};  // since the attempt started
  // English, never a password: the address found, the peer connected to,
  // the proxy's status line, the server's version and auth plugin, ...
  std::string detail;
};

}  // namespace velmor::db::net
