#pragma once
// What a connection is told to do: the general settings every provider knows
// and the HTTP proxy the MySQL provider tunnels through. Holds passwords in
// memory because the login needs them; nothing here formats or prints them.
#include <chrono>
#include <cstdint>

#include "common/Text.h"

namespace velmor::db {

struct ProxySettings {
  Text hostName;  // empty or blank: connect straight to the server
  std::int32_t port = 0;
  Text userName;  // non-empty: Basic credentials go with the CONNECT request
  Text password;

  bool operator==(const ProxySettings&) const = default;
};

struct ConnectionSettings {
  // General settings, returned to these defaults before a connect string is applied.
  Text providerName;
  Text server;  // "Data Source"
  std::int32_t port = 0;
  Text database;
  Text username;  // "User ID"
  Text password;
  bool loginPrompt = true;
  bool pooling = false;

  // Not general settings: a connect string changes them only where it names them.
  ProxySettings proxy;

  bool operator==(const ConnectionSettings&) const = default;
};

// The network time limits. Not part of the connect string; tests shorten them.
struct TimeLimits {
  std::chrono::milliseconds connect{15000};  // name lookup and TCP connect to the first host
  std::chrono::milliseconds read{15000};     // each single read from the network
};

}  // namespace velmor::db
