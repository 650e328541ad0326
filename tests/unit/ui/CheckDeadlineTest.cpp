// The window's one attempt is bounded as a whole: a proxy that drips its
// reply a byte every two seconds answers each read long before the 15-s read
// limit, and its header would not end for minutes, so only the data module's
// attempt limit can end the check, with the usual failure texts. The limit is
// the program's real 60 s, so this test takes about a minute.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/Global.h"
#include "data/Adatok.h"
#include "data/CheckTexts.h"
#include "tests/integration/faults/DripPeer.h"
#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Application.h"
#include "ui/uVelmorCheckMain.h"

namespace velmor::uVelmorCheckMain {
namespace {

using namespace std::chrono_literals;
using namespace vcl;
using Clock = std::chrono::steady_clock;

Text Number(int n) {
  const std::string s = std::to_string(n);
  return Text(s.begin(), s.end());
}

class CheckDeadline : public ::testing::Test {
 protected:
  void TearDown() override {
    Application.DestroyComponents();
    Global::Finalize();
    Finalization();
  }

  vcl::test::FakePlatform platform;
};

TEST_F(CheckDeadline, ADrippingProxyEndsTheCheckAtTheAttemptLimitWithTheFailureTexts) {
  const auto interval = 2s;
  // Far below the reply's 1020-byte cap, and at one byte every two seconds
  // it would take 100 s to drip: what ends the check first is the limit.
  std::string header = "HTTP/1.1 200 OK\r\nX-Drip: ";
  header.append(50 - header.size(), 'd');
  velmor::test::DripPeer proxy("\r\n\r\n", header, interval);

  ProcessInfo info;
  info.exePath = u"C:\\Program Files\\RAVEDEVURA\\VelmorCheck.exe";
  Global::Initialize(info);
  Application.Initialize();
  Application.CreateForm(frmVelmorCheck);
  Application.CreateForm(Adatok::Adat);
  ASSERT_EQ(Adatok::Adat->UniConnectionMySQL->Limits().attempt, Adatok::kAttemptLimit);
  // As Bezár leaves them for a typed host and port.
  ProxyParams = u";Proxy Host Name=127.0.0.1;Proxy Port=" + Number(proxy.Port());
  platform.messageLoop = [] { frmVelmorCheck->tmrTimer->Tick(); };

  const auto start = Clock::now();
  Application.Run();
  const auto took = Clock::now() - start;
  const std::size_t dripped = proxy.Sent();

  EXPECT_EQ(frmVelmorCheck->lEredmeny->Caption(), u"SIKERTELEN kapcsolódás!");
  EXPECT_TRUE(frmVelmorCheck->lEredmeny->Visible());
  EXPECT_EQ(frmVelmorCheck->lUzenet->Caption(), CheckTexts::FailureMessage());
  EXPECT_TRUE(frmVelmorCheck->lUzenet->Visible());
  EXPECT_FALSE(Adatok::Adat->UniConnectionMySQL->Connected());
  // The proxy was read from all along (many reads, none near its limit),
  // and it still had bytes to drip when the check gave up.
  EXPECT_GE(dripped, 20u);
  EXPECT_LT(dripped, header.size());
  // Not before the limit, and not long after it: the margin is for a slow
  // start under Wine on a busy machine, not for another limit.
  const double seconds = std::chrono::duration<double>(took).count();
  EXPECT_GE(took, Adatok::kAttemptLimit - 1s) << seconds << " s";
  EXPECT_LT(took, Adatok::kAttemptLimit + 20s) << seconds << " s";
}

}  // namespace
}  // namespace velmor::uVelmorCheckMain
