// The check window's handlers against Debian's MariaDB and tinyproxy on
// loopback (the velmor_peers fixture), on the display-less platform: a whole
// run as a person makes it (proxy box, Bezár, the timer, the close label),
// and what the labels say afterwards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/BuildSettings.h"
#include "common/Global.h"
#include "data/Adatok.h"
#include "data/CheckTexts.h"
#include "tests/integration/PeerSettings.h"
#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Application.h"
#include "ui/uVelmorCheckMain.h"

namespace velmor::uVelmorCheckMain {
namespace {

using namespace vcl;

struct Typed {
  Text host, port, user, password;
};

struct PeerCase {
  const char* name;
  bool proxyBox;  // started with "/proxy"
  Typed typed;
  bool succeeds;
};

// Test names and failure reports show the case's name, not its bytes.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

Text Number(int n) {
  const std::string s = std::to_string(n);
  return Text(s.begin(), s.end());
}

std::vector<PeerCase> Cases() {
  const Text open = Number(velmor::test::kOpenProxyPort);
  const Text auth = Number(velmor::test::kAuthProxyPort);
  return {
      {"direct, no parameters", false, {}, true},
      {"/proxy, Bezár with every edit empty: direct", true, {}, true},
      {"through the open proxy", true, {u"127.0.0.1", open, u"", u""}, true},
      {"through the BasicAuth proxy with its credentials",
       true,
       {u"127.0.0.1", auth, velmor::test::kProxyUser, velmor::test::kProxyPassword},
       true},
      {"BasicAuth proxy, wrong password: 407",
       true,
       {u"127.0.0.1", auth, velmor::test::kProxyUser, u"Not-the-proxy-Kx5"},
       false},
      {"BasicAuth proxy, no credentials: 407", true, {u"127.0.0.1", auth, u"", u""}, false},
      // Only the port typed: the pair goes in, but without a host there is no proxy.
      {"only a proxy port, no host: direct", true, {u"", Number(1), u"", u""}, true},
  };
}

// The lines the administrator needs, as the build settings name the server.
Text ServerLines() {
  const BuildSettings& b = GetBuildSettings();
  return u"IP cím: " + Text(b.serverIp) + u" (ha név megadható, akkor " + Text(b.serverHost) + u")\r\nPort: " +
         Number(b.serverPort) + u" (ha szükséges)";
}

class CheckAgainstPeers : public ::testing::TestWithParam<PeerCase> {
 protected:
  void TearDown() override {
    Application.DestroyComponents();
    Global::Finalize();
    Finalization();
  }

  vcl::test::FakePlatform platform;
};

TEST_P(CheckAgainstPeers, WholeRunShowsTheVerdict) {
  const PeerCase& tc = GetParam();
  ProcessInfo info;
  info.exePath = u"C:\\Program Files\\RAVEDEVURA\\VelmorCheck.exe";
  if (tc.proxyBox) info.params = {u"/proxy"};
  Global::Initialize(info);
  Application.Initialize();
  Application.CreateForm(frmVelmorCheck);
  Application.CreateForm(Adatok::Adat);
  TfrmVelmorCheck* form = frmVelmorCheck;

  bool boxWasShown = false;
  bool closed = false;
  platform.messageLoop = [&] {
    boxWasShown = form->pProxy->Visible();
    if (tc.proxyBox) {
      platform.WindowOf(*form->eProxyHost)->text = tc.typed.host;
      platform.WindowOf(*form->eProxyPort)->text = tc.typed.port;
      platform.WindowOf(*form->eProxyUsername)->text = tc.typed.user;
      platform.WindowOf(*form->eProxyPassword)->text = tc.typed.password;
      form->btnBezar->Pressed();
    }
    if (form->tmrTimer->Enabled()) form->tmrTimer->Tick();
    // The close label ends the run, as a click on it does.
    const TPoint label{370, 432};
    form->MouseDown(label);
    form->MouseUp(label);
    closed = Application.Terminated();
  };
  Application.Run();

  EXPECT_EQ(boxWasShown, tc.proxyBox);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(platform.errorBoxes.empty());
  EXPECT_FALSE(form->tmrTimer->Enabled());
  EXPECT_EQ(platform.sleeps, (std::vector<int>{400, 400}));
  EXPECT_TRUE(form->lKapcsolodas->Visible());
  EXPECT_EQ(ToUtf8(form->lKapcsolodas->Caption()), "Kapcsolódás a licenc szerverhez...");
  EXPECT_TRUE(form->lEredmeny->Visible());
  EXPECT_TRUE(form->lUzenet->Visible());
  const std::string message = ToUtf8(form->lUzenet->Caption());
  if (tc.succeeds) {
    EXPECT_EQ(ToUtf8(form->lEredmeny->Caption()), "SIKERES kapcsolódás!");
    EXPECT_EQ(message, ToUtf8(CheckTexts::SuccessMessage()));
    EXPECT_EQ(message.rfind("GRATULÁLUNK! ", 0), 0u) << message;
  } else {
    EXPECT_EQ(ToUtf8(form->lEredmeny->Caption()), "SIKERTELEN kapcsolódás!");
    EXPECT_EQ(message, ToUtf8(CheckTexts::FailureMessage()));
    EXPECT_EQ(message.rfind("Ez az üzenet azt jelenti, hogy az Ön számítógépe, vagy ", 0), 0u) << message;
  }
  EXPECT_NE(message.find(ToUtf8(ServerLines())), std::string::npos) << message;
  // A successful attempt leaves no session open.
  EXPECT_FALSE(Adatok::Adat->UniConnectionMySQL->Connected());
}

INSTANTIATE_TEST_SUITE_P(Peers, CheckAgainstPeers, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PeerCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != '\0'; ++p) {
                             const char c = *p;
                             const bool alnum =
                                 (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                             if (alnum) {
                               name += c;
                             } else if (!name.empty() && name.back() != '_') {
                               name += '_';
                             }
                           }
                           while (!name.empty() && name.back() == '_') name.pop_back();
                           return name + "_" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace velmor::uVelmorCheckMain
