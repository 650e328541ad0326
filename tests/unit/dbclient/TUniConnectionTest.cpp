// Connect and Disconnect: the provider found by name, the session's lifetime,
// and failures that must reach the caller as DatabaseError.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "dbclient/DatabaseError.h"
#include "dbclient/ProviderRegistry.h"
#include "dbclient/TAccessUniProvider.h"
#include "dbclient/TMySQLUniProvider.h"
#include "dbclient/TPostgreSQLUniProvider.h"
#include "dbclient/TUniConnection.h"

namespace velmor::db {
namespace {

struct Counts {
  int opened = 0;
  int closed = 0;
};

class FakeSession : public DbSession {
 public:
  explicit FakeSession(Counts& counts) : counts_(counts) {}
  void Close() noexcept override { ++counts_.closed; }

 private:
  Counts& counts_;
};

enum class Behaviour { open, throw_database_error, throw_std_exception, return_nothing };

class FakeProvider : public TUniProvider {
 public:
  FakeProvider(Text name, Counts& counts) : TUniProvider(std::move(name)), counts_(counts) {}
  std::unique_ptr<DbSession> OpenSession(const ConnectionSettings& settings,
                                         const ConnectOptions& options) const override {
    seen = settings;
    seenLimits = options.limits;
    switch (behaviour) {
      case Behaviour::open:
        ++counts_.opened;
        return std::make_unique<FakeSession>(counts_);
      case Behaviour::throw_database_error: {
        ConnectFailure f;
        f.stage = Stage::tcp_connect;
        f.cause = Cause::refused;
        f.clientMessage = "refused";
        throw DatabaseError(f);
      }
      case Behaviour::throw_std_exception:
        throw std::runtime_error("socket trouble");
      case Behaviour::return_nothing:
        return nullptr;
    }
    return nullptr;
  }
  Behaviour behaviour = Behaviour::open;
  mutable ConnectionSettings seen;  // what the last attempt was given
  mutable TimeLimits seenLimits;

 private:
  Counts& counts_;
};

// Connects and returns the DatabaseError raised; fails the test when none is.
ConnectFailure ConnectFails(TUniConnection& c) {
  try {
    c.Connect();
  } catch (const DatabaseError& e) {
    EXPECT_FALSE(c.Connected());
    return e.Failure();
  }
  ADD_FAILURE() << "Connect raised nothing";
  return {};
}

class ConnectionWithFake : public ::testing::Test {
 protected:
  ConnectionWithFake() { c_.SetProviderName(u"Fake"); }
  Counts counts_;
  FakeProvider provider_{u"Fake", counts_};
  TUniConnection c_;
};

TEST_F(ConnectionWithFake, DisconnectClosesTheSessionOnce) {
  c_.Disconnect();  // not open: nothing to do
  c_.Connect();
  EXPECT_TRUE(c_.Connected());
  c_.Disconnect();
  c_.Disconnect();
  EXPECT_FALSE(c_.Connected());
  EXPECT_EQ(counts_.opened, 1);
  EXPECT_EQ(counts_.closed, 1);
}

TEST_F(ConnectionWithFake, EveryConnectOpensANewSession) {
  c_.Connect();
  c_.Connect();
  EXPECT_EQ(counts_.opened, 2);
  EXPECT_EQ(counts_.closed, 1);
  {
    TUniConnection other;
    other.SetProviderName(u"fAKE");  // names compare ignoring ASCII case
    other.Connect();
  }  // destroyed while open
  EXPECT_EQ(counts_.closed, 2);
  c_.Disconnect();
  EXPECT_EQ(counts_.closed, 3);
}

// The provider works from the settings and limits it is handed, as they
// stood when Connect was called; a later change reaches only the next attempt.
TEST_F(ConnectionWithFake, ProviderIsGivenTheSettingsAsTheyStand) {
  c_.SetConnectString(u"Provider Name=Fake;Data Source=db.example;Port=3306;Password=pw;Proxy Host Name=p;"
                      u"Proxy Port=8080");
  c_.SetLimits({std::chrono::milliseconds(1500), std::chrono::milliseconds(2500)});
  c_.Connect();
  EXPECT_EQ(provider_.seen, c_.Settings());
  EXPECT_EQ(provider_.seen.proxy.port, 8080);
  EXPECT_EQ(provider_.seenLimits.connect, std::chrono::milliseconds(1500));
  EXPECT_EQ(provider_.seenLimits.read, std::chrono::milliseconds(2500));
  c_.SetServer(u"other.example");
  EXPECT_EQ(provider_.seen.server, u"db.example");
}

TEST_F(ConnectionWithFake, FailedConnectLeavesNothingOpen) {
  c_.Connect();
  struct Row {
    const char* name;
    Behaviour behaviour;
    Cause cause;
  };
  const Row rows[] = {
      {"provider raises DatabaseError", Behaviour::throw_database_error, Cause::refused},
      {"provider raises another exception", Behaviour::throw_std_exception, Cause::network_error},
      {"provider opens no session", Behaviour::return_nothing, Cause::network_error},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    provider_.behaviour = row.behaviour;
    EXPECT_EQ(ConnectFails(c_).cause, row.cause);
  }
  EXPECT_EQ(counts_.closed, 1);  // the first session, closed by the next Connect
}

TEST(Connection, ProviderMustBeRegistered) {
  TUniConnection c;
  c.SetProviderName(u"Fake");
  {
    Counts counts;
    FakeProvider provider(u"Fake", counts);
    c.Connect();
    c.Disconnect();
  }  // the registration ends with the component
  EXPECT_EQ(ProviderRegistry::Find(u"Fake"), nullptr);
  const ConnectFailure f = ConnectFails(c);
  EXPECT_EQ(f.stage, Stage::settings);
  EXPECT_EQ(f.cause, Cause::provider_missing);
  EXPECT_NE(f.clientMessage.find("\"Fake\""), std::string::npos) << f.clientMessage;
}

TEST(Connection, OnlyMySqlOfTheThreeProvidersConnects) {
  TMySQLUniProvider mysql;
  TPostgreSQLUniProvider postgresql;
  TAccessUniProvider access;
  for (const char16_t* name : {u"PostgreSQL", u"Access"}) {
    SCOPED_TRACE(ToUtf8(name));
    TUniConnection c;
    c.SetConnectString(Text(u"Provider Name=") + name + u";Password=s3cret-pw;Data Source=127.0.0.1;Port=1");
    const ConnectFailure f = ConnectFails(c);
    EXPECT_EQ(f.stage, Stage::settings);
    EXPECT_EQ(f.cause, Cause::provider_missing);
    EXPECT_NE(f.clientMessage.find(ToUtf8(name)), std::string::npos) << f.clientMessage;
  }
  EXPECT_NE(ProviderRegistry::Find(u"MySQL"), nullptr);
}

// Whatever MySQL's login answers (here: a closed port on loopback), the
// message must not carry either password.
TEST(Connection, FailureMessageNeverHoldsAPassword) {
  TMySQLUniProvider mysql;
  TUniConnection c;
  c.SetLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
  c.SetConnectString(
      u"Provider Name=MySQL;User ID=u;Password=s3cret-pw;Data Source=127.0.0.1;Port=1;Login Prompt=False;"
      u"Proxy User Name=pu;Proxy Password=pr0xy-pw");
  try {
    c.Connect();
    FAIL() << "connected to a closed port";
  } catch (const DatabaseError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.find("s3cret-pw"), std::string::npos) << what;
    EXPECT_EQ(what.find("pr0xy-pw"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace velmor::db
