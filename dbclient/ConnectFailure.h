#pragma once
// Why a connection attempt failed, as structured data. The layers below the
// connection component fill it; the component turns it into a DatabaseError;
// an administrator's tool can classify it without reading message text.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::db {

enum class Stage {
  settings,       // provider missing, settings unusable before any I/O
  name_lookup,    // resolving the first host (the proxy when one is set)
  tcp_connect,    // TCP connection to the first host
  proxy_request,  // sending CONNECT
  proxy_reply,    // reading and judging the proxy's reply
  greeting,       // the server's initial handshake packet
  login,          // handshake response, auth exchange, final OK/ERR
  transfer,       // after the login: a query whose long answer is read as a stream
  hold,           // after the login (and transfer): the session left idle, then COM_PING
  quit,           // COM_QUIT at disconnect; stays last
};

enum class Cause {
  name_not_found,      // lookup answered: no such host / no IPv4 address
  refused,             // connection refused / reset at connect
  timed_out,           // a time limit ran out (connect or a single read)
  closed,              // the peer closed the connection (EOF, reset mid-stream)
  network_error,       // any other OS-level socket error (osError has it)
  proxy_status,        // the proxy answered with something other than 200
  proxy_bad_reply,     // not an HTTP status line, header too long, NUL, ...
  protocol_violation,  // bytes that break the MySQL protocol
  server_error,        // an ERR packet: serverErrorCode, sqlState, serverMessage
  unsupported_auth,    // an auth method we do not (or will not) speak
  crypto_error,        // hashing/RSA failed (e.g. an unusable public key)
  provider_missing,    // no provider registered under the connection's name
  deadline,            // the limit on the whole attempt ran out (stage: where it was)
};

struct ConnectFailure {
  Stage stage = Stage::settings;
  Cause cause = Cause::network_error;
  int osError = 0;                            // errno / WSA error, 0 when none
  std::string peer;                           // "host:port" the failing stage talked to
  std::string proxyStatusLine;                // the proxy's first line, as received
  std::vector<std::string> proxyAuthSchemes;  // schemes from Proxy-Authenticate
  std::uint16_t serverErrorCode = 0;          // from an ERR packet
  std::string sqlState;                       // from an ERR packet, may be empty
  std::string serverMessage;                  // the server's own text (ERR packet)
  std::string clientMessage;                  // ours, English: stage and cause; never a password
  // greeting + protocol_violation: the first bytes (at most 16) the server's
  // side sent, as received, so that a tool can tell an HTTP, TLS or SSH
  // service from a garbled greeting.
  std::string receivedStart;
  // transfer: bytes of the server's answer received before it failed.
  std::uint64_t transferredBytes = 0;
  // hold: how long the session had been idle when the cut was seen.
  std::chrono::milliseconds idleFor{0};
};

}  // namespace velmor::db
