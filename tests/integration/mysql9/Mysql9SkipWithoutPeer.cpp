// Without the MySQL 9 peers (no root to run them in) no test of this
// executable runs: each is skipped with the reason mysql9.sh gave, and the
// line below lets CTest count a run under Wine, one process for all, as
// skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/integration/mysql9/Mysql9Peer.h"

namespace {

class SkipWithoutMysql9 : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string reason = velmor::test::mysql9::UnavailableReason();
    if (reason.empty()) return;
    std::printf("MySQL 9 tests skipped: %s\n", reason.c_str());
    std::fflush(stdout);
    GTEST_SKIP() << reason;
  }
};

const ::testing::Environment* const kSkipWithoutMysql9 = ::testing::AddGlobalTestEnvironment(new SkipWithoutMysql9);

}  // namespace
