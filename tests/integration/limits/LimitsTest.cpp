#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dbclient/net/Session.h"
#include "tests/support/SessionRequest.h"
#include "tests/unit/net/ScriptedPeer.h"

// Each of the program's 15-s limits once, for real. The limit must hold and
// must not be overshot by more than a second or two; the window freezes for
// exactly as long.
namespace velmor::db::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = 15s;
constexpr auto kSlack = 2s;

test::SessionRequest Options(const std::u16string& host, std::int32_t port) {
  test::SessionRequest o;
  o.settings.server = host;
  o.settings.port = port;
  o.settings.username = u"zideroraz";
  o.settings.password = u"Nt6-limits-Qs2";
  o.settings.database = u"zideroraz_db";
  return o;  // Limits{}: the program's 15 s
}

struct Timed {
  ConnectFailure failure;
  Clock::duration took{};
};

Timed Attempt(const test::SessionRequest& o) {
  Timed t;
  const auto start = Clock::now();
  EXPECT_EQ(OpenSession(o, t.failure), nullptr);
  t.took = Clock::now() - start;
  return t;
}

void ExpectAtTheLimit(const Timed& t) {
  EXPECT_GE(t.took, kLimit) << t.failure.clientMessage;
  EXPECT_LT(t.took, kLimit + kSlack) << t.failure.clientMessage;
  EXPECT_EQ(t.failure.cause, Cause::timed_out) << t.failure.clientMessage;
  EXPECT_NE(t.failure.clientMessage.find("within 15 s"), std::string::npos) << t.failure.clientMessage;
}

TEST(Limits, ReadFromASilentServer) {
  test::ScriptedPeer silent({});
  const Timed t = Attempt(Options(u"127.0.0.1", silent.Port()));
  ExpectAtTheLimit(t);
  EXPECT_EQ(t.failure.stage, Stage::greeting);
}

void RequireNamespace() {
  if (const char* missing = std::getenv("VELMOR_NETNS_MISSING")) {
    GTEST_SKIP() << "needs its own network namespace (run by netns-run as root): " << missing;
  }
  if (std::getenv("VELMOR_NETNS") == nullptr) GTEST_SKIP() << "run through tests/integration/limits/netns-run";
}

TEST(Limits, ConnectThatIsNeverAnswered) {
  RequireNamespace();
  if (IsSkipped()) return;
  const auto port = std::atoi(std::getenv("VELMOR_DROP_PORT"));
  const Timed t = Attempt(Options(u"127.0.0.1", port));
  ExpectAtTheLimit(t);
  EXPECT_EQ(t.failure.stage, Stage::tcp_connect);
  EXPECT_EQ(t.failure.clientMessage, "no answer from 127.0.0.1:" + std::to_string(port) + " within 15 s");

  // The proxy is the first host when one is set: the same limit holds.
  test::SessionRequest viaProxy = Options(u"db.example", 3306);
  viaProxy.settings.proxy.hostName = u"127.0.0.1";
  viaProxy.settings.proxy.port = port;
  const Timed p = Attempt(viaProxy);
  ExpectAtTheLimit(p);
  EXPECT_EQ(p.failure.stage, Stage::tcp_connect);
}

TEST(Limits, NameLookupThatStalls) {
  RequireNamespace();
  if (IsSkipped()) return;
  // The resolver would wait 30 s for the silent server; our bound is 15 s
  // for the lookup and the connection together.
  const Timed t = Attempt(Options(u"stalled.velmor.test", 3306));
  ExpectAtTheLimit(t);
  EXPECT_EQ(t.failure.stage, Stage::name_lookup);
  EXPECT_EQ(t.failure.clientMessage, "name lookup failed for stalled.velmor.test: no answer within 15 s");

  // A stalled lookup of the proxy's name is bounded the same way.
  test::SessionRequest viaProxy = Options(u"db.example", 3306);
  viaProxy.settings.proxy.hostName = u"stalled-proxy.velmor.test";
  viaProxy.settings.proxy.port = 8080;
  const Timed p = Attempt(viaProxy);
  ExpectAtTheLimit(p);
  EXPECT_EQ(p.failure.stage, Stage::name_lookup);
}

}  // namespace
}  // namespace velmor::db::net
