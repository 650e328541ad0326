#pragma once
// Every English failure message of the network layer, made in one place
// from the failure's stage and cause, the limit that ran out and the peer.
#include <cstdint>
#include <string>

#include "common/Text.h"
#include "dbclient/ConnectFailure.h"
#include "dbclient/ConnectionSettings.h"
#include "dbclient/net/Socket.h"

namespace velmor::db::net {

// Whom one attempt talks to.
struct Route {
  bool viaProxy = false;
  Text firstHost;              // looked up and connected to: the proxy when one is used
  std::uint16_t firstPort = 0;
  std::string serverPeer;      // "host:port" of the database server, as written
  std::string proxyPeer;       // "host:port" of the proxy, when one is used
};

struct FailureContext {
  const Route& route;
  const TimeLimits& limits;
  IoStatus io = IoStatus::failed;  // how the socket call ended (not for the lookup)
  bool sending = false;            // it broke while writing
  bool partial = false;            // part of the awaited message had arrived
  std::string osText;              // name lookup: the resolver's own words
  bool idle = false;               // hold: it broke while the session was idle, not in COM_PING
};

// `failure` holds stage, cause, OS error and peer; its clientMessage, when
// not empty, is what the machine could already tell (a proxy's refusal whose
// header never ended) and is kept as the message's start.
std::string DescribeFailure(const ConnectFailure& failure, const FailureContext& context);

}  // namespace velmor::db::net
