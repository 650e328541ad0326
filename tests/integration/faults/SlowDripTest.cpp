// A peer that sends one byte at a time, each well within the read limit:
// the limit is per read, so nothing but the size caps ends the attempt. The
// proxy reply's 1020 bytes are dripped on every run; the login packet's cap
// (64 KiB) takes minutes, so it runs only when VELMOR_MEASURE_DRIP is set.
// Both print how long the attempt was held and the time per byte, which
// scales to a peer that waits just under the program's 15 s per byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dbclient/net/Session.h"
#include "tests/support/SessionRequest.h"
#include "dbclient/protocol/LoginMachine.h"
#include "dbclient/proxy/ProxyReply.h"
#include "tests/integration/faults/DripPeer.h"

namespace velmor::db::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Held {
  ConnectFailure failure;
  double seconds = 0;
  std::size_t bytes = 0;
};

Held Drip(test::SessionRequest o, const std::string& waitFor, const std::string& bytes, std::chrono::milliseconds interval) {
  test::DripPeer peer(waitFor, bytes, interval);
  if (o.settings.proxy.hostName.empty()) {
    o.settings.port = peer.Port();
  } else {
    o.settings.proxy.port = peer.Port();
  }
  Held h;
  const auto start = Clock::now();
  EXPECT_EQ(OpenSession(o, h.failure), nullptr);
  h.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  h.bytes = peer.Sent();
  return h;
}

void Print(const char* what, const Held& h, std::chrono::milliseconds interval) {
  const double perByte = h.seconds / static_cast<double>(h.bytes);
  std::printf("%s: %zu bytes, one every %lld ms, held %.1f s (%.2f ms per byte); at 14 s per byte: %.0f s\n", what,
              h.bytes, static_cast<long long>(interval.count()), h.seconds, perByte * 1000,
              static_cast<double>(h.bytes) * 14.0);
}

test::SessionRequest Options() {
  test::SessionRequest o;
  o.settings.server = u"127.0.0.1";
  o.settings.username = u"zideroraz";
  o.settings.password = u"Dr1-drip-Wq5";
  o.settings.database = u"zideroraz_db";
  o.options.limits = TimeLimits{5000ms, 500ms};
  return o;
}

TEST(SlowDrip, ProxyReplyIsEndedByItsCapNotByTheReadLimit) {
  test::SessionRequest o = Options();
  o.settings.server = u"db.velmor.test";
  o.settings.port = 3306;
  o.settings.proxy.hostName = u"127.0.0.1";
  // A header that has not ended at the cap; every byte comes well within
  // the read limit.
  std::string header = "HTTP/1.1 200 OK\r\nX-Drip: ";
  header.append(proxy::kMaxReplyHeader - header.size(), 'd');
  const auto interval = 5ms;
  const Held h = Drip(o, "\r\n\r\n", header, interval);
  EXPECT_EQ(h.failure.stage, Stage::proxy_reply);
  EXPECT_EQ(h.failure.clientMessage, "proxy's reply header did not end within 1020 bytes");
  EXPECT_EQ(h.bytes, proxy::kMaxReplyHeader);
  // Held for the whole drip, far past one read limit.
  EXPECT_GE(h.seconds, static_cast<double>(proxy::kMaxReplyHeader) * 0.005);
  Print("proxy reply", h, interval);
}

TEST(SlowDrip, LoginPacketIsEndedByItsCapNotByTheReadLimit) {
  if (std::getenv("VELMOR_MEASURE_DRIP") == nullptr) GTEST_SKIP() << "takes minutes: set VELMOR_MEASURE_DRIP=1";
  // The largest packet the cap allows; judged (and refused: it is no
  // greeting) only once its last byte is in.
  std::string frame("\x00\x00\x01\x00", 4);  // 65536 bytes, sequence 0
  frame.append(protocol::kMaxLoginPacket, 'g');
  const auto interval = 1ms;
  const Held h = Drip(Options(), "", frame, interval);
  EXPECT_EQ(h.failure.stage, Stage::greeting);
  EXPECT_EQ(h.failure.cause, Cause::protocol_violation) << h.failure.clientMessage;
  EXPECT_EQ(h.bytes, frame.size());
  Print("login packet", h, interval);
}

}  // namespace
}  // namespace velmor::db::net
