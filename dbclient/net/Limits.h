#pragma once
#include <chrono>

namespace velmor::db::net {

// The time limits of one connection attempt. The program uses 15 s for both;
// tests shorten them.
struct Limits {
  // Name lookup and TCP connection to the first host (the proxy when one is
  // set), together.
  std::chrono::milliseconds connect{15000};
  // Each single read from the network: the proxy's reply, every packet of
  // the login. There is no limit on the attempt as a whole.
  std::chrono::milliseconds read{15000};
};

}  // namespace velmor::db::net
