/*
 * Checks the sentence FetchProblem gives for a proxy configuration script's URL: empty when the
 * script can be fetched, otherwise the cause. One test runs it against two scripted loopback
 * peers, a port nothing listens on, a malformed port and a missing file. The other runs only
 * inside netns-run's network namespace, where the resolver never answers. It times the lookup and
 * expects the answer at the 15 s limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "cli/posix/ScriptFetch.h"
#include "dbclient/ConnectionSettings.h"
#include "tests/unit/net/PeerSocket.h"
#include "tests/unit/net/ScriptedPeer.h"

// Why a configuration script cannot be fetched, against peers on loopback
// and a resolver that never answers.
namespace velmor::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PeerAction;

// What ReadSystemProxy passes: the connection's connect limit, 15 s.
const std::chrono::milliseconds kLookupLimit = db::TimeLimits{}.connect;

std::string Port(std::uint16_t port) { return std::to_string(port); }

TEST(ScriptFetch, LoopbackPeers) {
  // Reads the request up to its blank line, answers 200 with a script, then closes. Its received
  // bytes are checked after the loop.
  test::ScriptedPeer served({PeerAction::ReadUntil("\r\n\r\n"),
                             PeerAction::Send("HTTP/1.0 200 OK\r\n\r\nfunction FindProxyForURL(u, h) { return \"DIRECT\"; }"),
                             PeerAction::Close()});
  test::ScriptedPeer missing({PeerAction::ReadUntil("\r\n\r\n"), PeerAction::Send("HTTP/1.0 404 Not Found\r\n\r\n"),
                              PeerAction::Close()});
  // Nothing listens here, so the "localhost" case is refused after the name resolves.
  const std::string refused = Port(test::peer::UnusedLoopbackPort());
  struct Case {
    const char* name;
    std::string url;
    std::string problem;  // empty: it can be fetched
  };
  const Case cases[] = {
      {"served", "http://127.0.0.1:" + Port(served.Port()) + "/proxy.pac", ""},
      {"the server says 404", "http://127.0.0.1:" + Port(missing.Port()) + "/proxy.pac",
       "the server answered \"HTTP/1.0 404 Not Found\""},
      {"refused by a name from the hosts file", "http://localhost:" + refused + "/proxy.pac",
       "connecting to localhost:" + refused + " failed: Connection refused"},
      {"a port that is no number", "http://127.0.0.1:80x/proxy.pac", "the port 80x is not a number from 1 to 65535"},
      {"a file that is not there", "file:///nonexistent/velmor/proxy.pac",
       "the file /nonexistent/velmor/proxy.pac cannot be read"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(FetchProblem(tc.url, kLookupLimit), tc.problem);
  }
  // Proves the fetch sent an HTTP/1.0 GET for the URL's path.
  EXPECT_NE(served.Received().find("GET /proxy.pac HTTP/1.0\r\n"), std::string::npos);
}

TEST(ScriptFetchLimits, NameLookupThatNeverAnswers) {
  // netns-run sets this when it cannot make the namespace, and its text becomes the skip reason.
  if (const char* missing = std::getenv("VELMOR_NETNS_MISSING")) {
    GTEST_SKIP() << "needs its own network namespace (run by netns-run as root): " << missing;
  }
  if (std::getenv("VELMOR_NETNS") == nullptr) GTEST_SKIP() << "run through tests/integration/limits/netns-run";
  // The resolver would wait 30 s for the silent server.
  const auto start = Clock::now();
  const std::string problem = FetchProblem("http://wpad.stalled.velmor.test/wpad.dat", kLookupLimit);
  const auto took = Clock::now() - start;
  EXPECT_EQ(problem, "the name wpad.stalled.velmor.test was not resolved: no answer within 15 s");
  // Neither cut short nor overshot by more than a moment.
  EXPECT_GE(took, kLookupLimit);
  EXPECT_LT(took, kLookupLimit + 2s);
}

}  // namespace
}  // namespace velmor::cli
