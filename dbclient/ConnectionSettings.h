#pragma once
// What a connection is told to do: the general settings every provider knows
// and the HTTP proxy the MySQL provider tunnels through. They travel down as
// one value, from the connect string to the provider and the network layer;
// the passwords in them are secrets that nothing formats or prints.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/Secret.h"
#include "common/Text.h"
#include "dbclient/StepEvent.h"

namespace velmor::db {

struct ProxySettings {
  Text hostName;  // empty or blank: connect straight to the server
  std::int32_t port = 0;
  Text userName;  // non-empty: Basic credentials go with the CONNECT request
  Secret password;

  bool operator==(const ProxySettings&) const = default;
};

struct ConnectionSettings {
  // General settings, returned to these defaults before a connect string is applied.
  Text providerName;
  Text server;  // "Data Source"
  std::int32_t port = 0;
  Text database;
  Text username;  // "User ID"
  Secret password;
  bool loginPrompt = true;
  bool pooling = false;

  // Not general settings: a connect string changes them only where it names them.
  ProxySettings proxy;

  bool operator==(const ConnectionSettings&) const = default;
};

// The network time limits of one attempt. Not part of the connect string;
// the program uses 15 s for both, tests shorten them.
struct TimeLimits {
  // Name lookup and TCP connection to the first host (the proxy when one is
  // set), together.
  std::chrono::milliseconds connect{15000};
  // Each single read from the network: the proxy's reply, every packet of
  // the login.
  std::chrono::milliseconds read{15000};
  // The whole attempt, from the name lookup to the quit, on top of the two
  // above: a peer that answers each read just in time cannot hold it for
  // hours. Zero: no such limit (the data module's connection sets one).
  std::chrono::milliseconds attempt{0};
};

// What an administrator's check does with the session once logged in,
// before it quits; the window asks for nothing.
struct SessionWork {
  // Bytes of result to pull through the session (0: none).
  std::uint64_t transferBytes = 0;
  // Idle time to leave the session in, then COM_PING (none: no hold).
  std::optional<std::chrono::milliseconds> hold;
};

// How an attempt is made, beside what it connects to: none of this comes
// from the connect string.
struct ConnectOptions {
  TimeLimits limits;
  // The server's RSA public key (PEM) for a full caching_sha2_password
  // login over this unencrypted connection; empty: the server is asked.
  std::string serverPublicKeyPem;
  // Told of every stage as it finishes (an administrator's console check);
  // the window sets none.
  std::function<void(const StepEvent&)> onStep;
  SessionWork afterLogin;
};

}  // namespace velmor::db
