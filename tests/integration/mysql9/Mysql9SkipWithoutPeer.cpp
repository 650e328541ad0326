// Without the MySQL 9 peers (no root to run them in) no test of this
// executable runs: each is skipped by name with the reason mysql9.sh gave,
// and the line printed first lets CTest count a run of the whole executable
// (one process under Wine) as skipped.
//
// A skip recorded when a test starts, before its fixture is made, keeps the
// fixture's SetUp and the body from running; the tests' own sources stay as
// they are for MariaDB.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/integration/mysql9/Mysql9Peer.h"
#if defined(VELMOR_MYSQL9_NEEDS_TLS)
#include "dbclient/tls/TlsClient.h"
#endif

namespace {

class SkipWithoutMysql9 : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    reason_ = velmor::test::mysql9::UnavailableReason();
#if defined(VELMOR_MYSQL9_NEEDS_TLS)
    // Built to log in over TLS: without the platform's TLS nothing here can.
    if (reason_.empty() && !velmor::db::tls::NewTlsClient({}, reason_)) {
      if (reason_.empty()) reason_ = "TLS is unavailable";
    }
#endif
    if (reason_.empty()) return;
    std::printf("MySQL 9 tests skipped: %s\n", reason_.c_str());
    std::fflush(stdout);
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    if (reason_.empty()) return;
    GTEST_SKIP() << reason_;
  }

 private:
  std::string reason_;
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkipWithoutMysql9);
  return true;
}();

}  // namespace
