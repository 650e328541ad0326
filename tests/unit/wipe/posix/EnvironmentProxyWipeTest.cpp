#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/SystemProxy.h"
#include "tests/unit/wipe/FreedMemoryWatch.h"

// https_proxy with user:password, read as the console check's --system-proxy
// reads it: the variable's value is decoded straight into a secret.
namespace velmor::cli {
namespace {

TEST(WipeEnvironment, ProxyVariableWithCredentials) {
  const std::string value = "http://anna:" + std::string(test::MarkerPassword()) + "@127.0.0.1:3128/";
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
    ::unsetenv(name);
  }
  ::setenv("https_proxy", value.c_str(), 1);
  {
    test::FreedMemoryWatch watch;
    {
      const SystemProxy proxy = ReadSystemProxy(u"db.example", 3306);
      ASSERT_EQ(proxy.state, SystemProxy::State::proxy);
      ASSERT_EQ(proxy.candidates.size(), 1u);
      ASSERT_EQ(proxy.candidates[0].endpoint.password.size(), test::MarkerPassword().size());
    }
    watch.Disarm();
    EXPECT_GT(watch.Searched(), 0);
    EXPECT_EQ(watch.Hits(), 0) << watch.Describe();
  }
  ::unsetenv("https_proxy");
}

}  // namespace
}  // namespace velmor::cli
