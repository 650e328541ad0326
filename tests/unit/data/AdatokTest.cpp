// The data module: its two connection definitions and the provider
// registrations that live exactly as long as it does.
#include <gtest/gtest.h>

#include <chrono>

#include "common/BuildSettings.h"
#include "data/Adatok.h"
#include "dbclient/ProviderRegistry.h"

namespace velmor::Adatok {
namespace {

TEST(Adatok, ConnectionDefinitions) {
  TAdat adat;
  const db::TUniConnection& mysql = *adat.UniConnectionMySQL;
  const BuildSettings& build = GetBuildSettings();
  EXPECT_EQ(mysql.ProviderName(), u"MySQL");
  EXPECT_EQ(mysql.Server(), build.serverHost);
  EXPECT_EQ(mysql.Port(), build.serverPort);
  EXPECT_EQ(mysql.Database(), build.dbName);
  EXPECT_EQ(mysql.Username(), build.dbUser);
  EXPECT_FALSE(mysql.LoginPrompt());
  // 15 s to connect and for each read, and a minute for the whole attempt,
  // so that a peer answering each read just in time cannot hold the window.
  EXPECT_EQ(mysql.Limits().connect, std::chrono::seconds(15));
  EXPECT_EQ(mysql.Limits().read, std::chrono::seconds(15));
  EXPECT_EQ(mysql.Limits().attempt, std::chrono::seconds(60));

  const db::TUniConnection& local = *adat.UniConnection;
  EXPECT_EQ(local.ProviderName(), u"PostgreSQL");
  EXPECT_EQ(local.Server(), u"localhost");
  EXPECT_EQ(local.Port(), 8642);
  EXPECT_EQ(local.Database(), u"quva");
  EXPECT_EQ(local.Username(), u"quva");
  EXPECT_TRUE(local.LoginPrompt());

  // No stored password: the check brings its own.
  EXPECT_TRUE(mysql.Password().empty());
  EXPECT_TRUE(local.Password().empty());
  EXPECT_FALSE(mysql.Connected());
  EXPECT_FALSE(local.Connected());
}

TEST(Adatok, ProvidersRegisteredForTheModulesLifetime) {
  const char16_t* const names[] = {u"MySQL", u"PostgreSQL", u"Access"};
  {
    TAdat adat;
    for (const char16_t* name : names) {
      SCOPED_TRACE(ToUtf8(name));
      EXPECT_NE(db::ProviderRegistry::Find(name), nullptr);
    }
  }
  for (const char16_t* name : names) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_EQ(db::ProviderRegistry::Find(name), nullptr);
  }
}

}  // namespace
}  // namespace velmor::Adatok
