#include <gtest/gtest.h>

#include "common/BuildSettings.h"
#include "data/CheckConnectString.h"
#include "dbclient/TUniConnection.h"

namespace velmor::Adatok {
namespace {

TEST(CheckConnectString, BaseStringNamesTheBuiltInAccount) {
  const BuildSettings& b = GetBuildSettings();
  db::TUniConnection c;
  c.SetConnectString(BaseConnectString().Reveal());
  EXPECT_EQ(c.ProviderName(), u"MySQL");
  EXPECT_EQ(c.Username(), b.dbUser);
  EXPECT_EQ(c.Password(), b.dbPassword);
  EXPECT_EQ(c.Server(), b.serverHost);
  EXPECT_EQ(c.Database(), b.dbName);
  EXPECT_EQ(c.Port(), b.serverPort);
  EXPECT_FALSE(c.LoginPrompt());
  EXPECT_TRUE(c.ProxyHostName().empty());
  EXPECT_TRUE(BaseConnectString().Reveal().ends_with(u";Login Prompt=False"));
}

struct PairsCase {
  const char* name;
  std::u16string host, port, user, password, want;
};

const PairsCase kPairs[] = {
    {"all empty", u"", u"", u"", u"", u""},
    {"all four in order", u"proxy", u"8080", u"u", u"p",
     u";Proxy Host Name=proxy;Proxy Port=8080;Proxy User Name=u;Proxy Password=p"},
    {"only the password", u"", u"", u"", u"p", u";Proxy Password=p"},
    {"values go in as typed", u" h ", u"abc", u"x;foo", u"\"q\"",
     u";Proxy Host Name= h ;Proxy Port=abc;Proxy User Name=x;foo;Proxy Password=\"q\""},
};

TEST(CheckConnectString, ProxyPairsTable) {
  for (const auto& tc : kPairs) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(ProxyPairs(tc.host, tc.port, tc.user, tc.password).Reveal(), tc.want);
  }
}

}  // namespace
}  // namespace velmor::Adatok
