#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dbclient/net/NameLookup.h"

namespace velmor::db::net {
namespace {

using namespace std::chrono_literals;

struct LookupCase {
  const char* name;
  std::u16string host;
  std::string address;
};

// Names that never reach a DNS server: dotted quads and the hosts file.
const LookupCase kFound[] = {
    {"dotted quad", u"127.0.0.1", "127.0.0.1"},
    {"other loopback address", u"127.45.6.7", "127.45.6.7"},
    {"highest octets", u"255.255.255.255", "255.255.255.255"},
    {"localhost from the hosts file", u"localhost", "127.0.0.1"},
};

TEST(LookupIPv4, FindsTheFirstIPv4Address) {
  for (const auto& tc : kFound) {
    SCOPED_TRACE(tc.name);
    const LookupResult r = LookupIPv4(tc.host, std::chrono::steady_clock::now() + 10s);
    ASSERT_EQ(r.status, LookupStatus::found) << r.osText;
    EXPECT_EQ(r.address.ToString(), tc.address);
  }
}

TEST(LookupIPv4, NumericAddressNeedsNoTime) {
  // A deadline already past still finds a dotted quad: no resolver runs.
  const LookupResult r = LookupIPv4(u"127.9.8.7", std::chrono::steady_clock::now() - 1s);
  ASSERT_EQ(r.status, LookupStatus::found);
  EXPECT_EQ(r.address.ToString(), "127.9.8.7");
}

TEST(LookupIPv4, HelpersAreHandedOneLookupAfterAnother) {
  // Parked helpers take the next lookup; none may be lost or answered twice,
  // whether the lookups come one after another or from several threads.
  for (int i = 0; i < 50; ++i) {
    const LookupResult r = LookupIPv4(u"localhost", std::chrono::steady_clock::now() + 10s);
    ASSERT_EQ(r.status, LookupStatus::found) << "lookup " << i << ": " << r.osText;
  }
  std::vector<std::thread> threads;
  std::vector<int> found(4, 0);
  for (std::size_t t = 0; t < found.size(); ++t) {
    threads.emplace_back([&found, t] {
      for (int i = 0; i < 25; ++i) {
        const LookupResult r = LookupIPv4(u"localhost", std::chrono::steady_clock::now() + 10s);
        if (r.status == LookupStatus::found && r.address.ToString() == "127.0.0.1") ++found[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(found, std::vector<int>(4, 25));
}

}  // namespace
}  // namespace velmor::db::net
