/*
 * Tests the licence check window as the program builds it, on the fake platform. It covers every
 * control's parent, bounds, visibility and text at creation; the window's and labels' looks and
 * painting; tab order; how FormShow reads the command line; how btnBezar turns the typed proxy
 * fields into ProxyParams; outcomes of the check with no reachable server; the close label's hit
 * area; and the maximized layout. Table-driven tests call Start and TearDown for each row, while
 * the platform and its log persist, so tests clear what they inspect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Global.h"
#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Application.h"
#include "data/Adatok.h"
#include "data/CheckTexts.h"
#include "tests/unit/net/PeerSocket.h"
#include "ui/uVelmorCheckMain.h"

namespace velmor::uVelmorCheckMain {
namespace {

using namespace vcl;
// The fake platform's helpers; velmor::test (the loopback peers) is named in full.
namespace test = vcl::test;

// The window as the program creates it, on a platform with no display,
// started with `params` on the command line.
class CheckWindow : public ::testing::Test {
 protected:
  // Global is initialised before Application and its forms, and frmVelmorCheck is created before
  // Adatok::Adat. form is then pointed at the created window for the helpers below.
  void Start(std::vector<Text> params) {
    ProcessInfo info;
    info.exePath = u"C:\\Program Files\\RAVEDEVURA\\VelmorCheck.exe";
    info.params = std::move(params);
    Global::Initialize(info);
    Application.Initialize();
    Application.CreateForm(frmVelmorCheck);
    Application.CreateForm(Adatok::Adat);
    form = frmVelmorCheck;
  }

  // Undoes Start. Row-driven tests also call it themselves before the next Start.
  void TearDown() override {
    Application.DestroyComponents();
    Global::Finalize();
    Finalization();
  }

  // Searches the form's owned components by Name. Returns nullptr when no name matches or the
  // match is not a TControl.
  TControl* Find(const std::string& name) const {
    for (int i = 0; i < form->ComponentCount(); ++i) {
      if (ToUtf8(form->Components(i)->Name()) == name) return dynamic_cast<TControl*>(form->Components(i));
    }
    return nullptr;
  }

  // Exact match against any entry of the fake platform's log.
  bool Logged(const std::string& entry) const {
    return std::find(platform.log.begin(), platform.log.end(), entry) != platform.log.end();
  }

  // Writes straight into the edit's fake window, which GetText reads once the window exists. It
  // only works after the form has been shown.
  void Type(TEdit* edit, TextView text) { platform.WindowOf(*edit)->text = Text(text); }

  test::FakePlatform platform;
  TfrmVelmorCheck* form = nullptr;
};

struct ControlCase {
  const char* name;
  const char* parent;  // the form is "frmVelmorCheck"
  TRect bounds;
  bool visible;
  Text text;  // a label's caption, a button's caption, an edit's text
};

// The order matters: the rows whose parent is the form must appear in form->Controls() in this
// same order, which is the paint order from bottom to top.
const ControlCase kControls[] = {
    {"JvGradient1", "frmVelmorCheck", Bounds(0, 0, 746, 473), true, u""},
    {"Shape1", "frmVelmorCheck", Bounds(0, 0, 746, 473), true, u""},
    {"Shape3", "frmVelmorCheck", Bounds(1, 1, 744, 39), true, u""},
    {"lCim", "frmVelmorCheck", Bounds(13, 7, 346, 25), true, u"RAVEDEVURA Licenc és Frissítő Ellenőrző"},
    {"lKapcsolodas", "frmVelmorCheck", Bounds(32, 54, 228, 21), false, u"Kapcsolódás a licenc szerverhez..."},
    {"lEredmeny", "frmVelmorCheck", Bounds(32, 86, 164, 21), false, u"SIKERES kapcsolódás!"},
    {"lUzenet", "frmVelmorCheck", Bounds(32, 121, 689, 283), false, u""},
    {"shBezaras", "frmVelmorCheck", Bounds(281, 419, 184, 29), true, u""},
    {"lBezarasCimke", "frmVelmorCheck", Bounds(321, 422, 104, 21), true, u"Ablak bezárása"},
    {"pProxy", "frmVelmorCheck", Bounds(168, 136, 409, 201), false, u""},
    {"lProxyHostCimke", "pProxy", Bounds(64, 19, 71, 20), true, u"Proxy host:"},
    {"lProxyPortCimke", "pProxy", Bounds(64, 51, 71, 20), true, u"Proxy port:"},
    {"lProxyUsernameCimke", "pProxy", Bounds(28, 83, 107, 20), true, u"Proxy username:"},
    {"lProxyPasswordCimke", "pProxy", Bounds(29, 115, 106, 20), true, u"Proxy password:"},
    {"eProxyHost", "pProxy", Bounds(144, 16, 241, 28), true, u""},
    {"eProxyPort", "pProxy", Bounds(144, 48, 241, 28), true, u""},
    {"eProxyUsername", "pProxy", Bounds(144, 80, 241, 28), true, u""},
    {"eProxyPassword", "pProxy", Bounds(144, 112, 241, 28), true, u""},
    {"btnBezar", "pProxy", Bounds(144, 153, 121, 33), true, u"Bezár"},
};

TEST_F(CheckWindow, EveryControlAtCreation) {
  Start({});
  std::vector<TControl*> inOrder;
  for (const auto& tc : kControls) {
    SCOPED_TRACE(tc.name);
    TControl* control = Find(tc.name);
    ASSERT_NE(control, nullptr);
    inOrder.push_back(control);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(ToUtf8(control->Parent()->Name()), tc.parent);
    EXPECT_EQ(test::Describe(control->BoundsRect()), test::Describe(tc.bounds));
    EXPECT_EQ(control->Visible(), tc.visible);
    Text text;
    // A label reports its Caption. Windowed controls (edits, the button, the panel) report
    // GetText, which before any window exists is the control's stored text.
    if (auto* label = dynamic_cast<TLabel*>(control)) text = label->Caption();
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) text = windowed->GetText();
    EXPECT_EQ(ToUtf8(text), ToUtf8(tc.text));
  }
  // Painted bottom to top in the order of the table.
  std::vector<TControl*> onForm;
  for (TControl* c : inOrder) {
    if (c->Parent() == form) onForm.push_back(c);
  }
  EXPECT_EQ(form->Controls(), onForm);
  // The member pointers are the named controls.
  EXPECT_EQ(form->lBezarasCimke, Find("lBezarasCimke"));
  EXPECT_EQ(form->eProxyPassword, Find("eProxyPassword"));
  // The timer stays idle at creation with a 500 ms interval; FormShow or btnBezar starts it.
  EXPECT_FALSE(form->tmrTimer->Enabled());
  EXPECT_EQ(form->tmrTimer->Interval(), 500);
}

TEST_F(CheckWindow, WindowProperties) {
  Start({});
  EXPECT_EQ(ToUtf8(form->Caption()), "RAVEDEVURA Licenc és Frissítő Ellenőrző");
  EXPECT_EQ(form->ClientWidth(), 746);
  EXPECT_EQ(form->ClientHeight(), 473);
  EXPECT_EQ(form->Color(), clBtnFace);
  // The form, a panel label and an edit must all have this same font.
  const TFont want{u"Segoe UI", 15, false, clWindowText, CharsetEastEurope};
  EXPECT_EQ(form->Font(), want);
  EXPECT_EQ(form->lProxyHostCimke->Font(), want);
  EXPECT_EQ(form->eProxyHost->Font(), want);
}

struct LabelLook {
  const char* name;
  int fontHeight;
  bool bold;
  TColor color;
  bool transparent;
  TAlignment alignment;
};

const LabelLook kLooks[] = {
    {"lCim", 19, true, clWhite, true, TAlignment::taLeftJustify},
    {"lKapcsolodas", 16, false, clWhite, true, TAlignment::taLeftJustify},
    {"lEredmeny", 16, true, clWhite, true, TAlignment::taLeftJustify},
    {"lUzenet", 16, false, clWhite, true, TAlignment::taLeftJustify},
    {"lBezarasCimke", 16, false, clWhite, false, TAlignment::taLeftJustify},
    {"lProxyHostCimke", 15, false, clWindowText, false, TAlignment::taRightJustify},
    {"lProxyPasswordCimke", 15, false, clWindowText, false, TAlignment::taRightJustify},
};

TEST_F(CheckWindow, LabelLooks) {
  Start({});
  for (const auto& tc : kLooks) {
    SCOPED_TRACE(tc.name);
    auto* label = dynamic_cast<TLabel*>(Find(tc.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ToUtf8(label->Font().Name), "Segoe UI");
    EXPECT_EQ(label->Font().Height, tc.fontHeight);
    EXPECT_EQ(label->Font().Bold, tc.bold);
    EXPECT_EQ(label->Font().Color, tc.color);
    EXPECT_EQ(label->Transparent(), tc.transparent);
    EXPECT_EQ(label->Alignment(), tc.alignment);
  }
  // lBezarasCimke is the one opaque label, filled with this colour. lUzenet wraps its text inside
  // its fixed box rather than sizing itself to the text.
  EXPECT_EQ(form->lBezarasCimke->Color(), Rgb(0, 84, 128));
  EXPECT_TRUE(form->lUzenet->WordWrap());
  EXPECT_FALSE(form->lUzenet->AutoSize());
}

TEST_F(CheckWindow, GradientFrameTitleBandAndCloseFace) {
  Start({});
  EXPECT_EQ(form->JvGradient1->StartColor(), Rgb(0, 83, 128));
  EXPECT_EQ(form->JvGradient1->EndColor(), Rgb(0, 138, 213));
  test::RecordingCanvas canvas;
  form->Shape1->Paint(canvas);
  form->Shape3->Paint(canvas);
  form->shBezaras->Paint(canvas);
  // Shape1 draws only a one-pixel frame, Shape3 only a fill, and shBezaras a fill with a frame
  // over it; the ops hold them in paint order.
  EXPECT_EQ(canvas.ops, (std::vector<std::string>{
                            "frame (0,0 746x473) rgb(155,220,255) 1",
                            "fill (1,1 744x39) rgb(0,69,106)",
                            "fill (281,419 184x29) rgb(0,83,128)",
                            "frame (281,419 184x29) rgb(155,220,255) 1",
                        }));
  EXPECT_EQ(form->pProxy->Color(), clWhite);
  EXPECT_EQ(form->pProxy->BevelOuter(), TBevelCut::bvRaised);
  EXPECT_FALSE(form->pProxy->ShowCaption());
}

TEST_F(CheckWindow, EditsAndButtonInTabOrder) {
  Start({});
  // The panel starts hidden, and the tab list leaves out controls in hidden containers, so the
  // panel is shown first.
  form->pProxy->SetVisible(true);
  EXPECT_EQ(form->TabList(), (std::vector<TWinControl*>{form->eProxyHost, form->eProxyPort, form->eProxyUsername,
                                                        form->eProxyPassword, form->btnBezar}));
  // Only the password edit masks its text.
  EXPECT_EQ(form->eProxyPassword->PasswordChar(), u'*');
  EXPECT_EQ(form->eProxyHost->PasswordChar(), 0);
  EXPECT_FALSE(form->btnBezar->Default());
  EXPECT_FALSE(form->btnBezar->Cancel());
}

struct ShowCase {
  const char* name;
  std::vector<Text> params;
  bool asksForProxy;
};

// Only an exact, case-sensitive /proxy as the first parameter counts. Different case, a later
// position, a suffix or a trailing blank each make it miss.
const ShowCase kShows[] = {
    {"no parameters: the check starts by itself", {}, false},
    {"/proxy first: the proxy box", {u"/proxy"}, true},
    {"/proxy first, more after it", {u"/proxy", u"/TEST"}, true},
    {"/PROXY: letter case counts", {u"/PROXY"}, false},
    {"/proxy second: only the first is looked at", {u"x", u"/proxy"}, false},
    {"/proxy=1: a parameter that only begins with it", {u"/proxy=1"}, false},
    {"a quoted \"/proxy \" with a blank", {u"/proxy "}, false},
};

TEST_F(CheckWindow, FormShowAsksForProxyOnlyWithExactlySlashProxyFirst) {
  for (const auto& tc : kShows) {
    SCOPED_TRACE(tc.name);
    Start(tc.params);
    // Clearing the log after Start leaves only FormShow's entries for Logged to find.
    platform.log.clear();
    form->FormShow(form);
    EXPECT_EQ(form->pProxy->Visible(), tc.asksForProxy);
    // Either the box shows and the timer waits for btnBezar, or the timer starts at once with its
    // 500 ms interval.
    EXPECT_EQ(form->tmrTimer->Enabled(), !tc.asksForProxy);
    EXPECT_EQ(Logged("timer start tmrTimer 500"), !tc.asksForProxy);
    TearDown();
  }
}

// Run: the box is in the window before it first appears, and the host edit
// has the focus.
TEST_F(CheckWindow, ProxyBoxIsInTheFirstPicture) {
  Start({u"/proxy"});
  // The fake message loop asks the form to close, so Run returns after the first show.
  platform.messageLoop = [this] { form->CloseRequested(); };
  Application.Run();
  const auto& log = platform.log;
  const auto boxShown = std::find(log.begin(), log.end(), "visible pProxy 1");
  const auto windowShown = std::find(log.begin(), log.end(), "show frmVelmorCheck normal");
  const auto focus = std::find(log.begin(), log.end(), "focus eProxyHost");
  ASSERT_NE(boxShown, log.end());
  ASSERT_NE(windowShown, log.end());
  EXPECT_LT(boxShown, windowShown);
  // The box is visible before the window appears, and focus reaches the host edit after it. The
  // form ends at (1280 - 746) / 2 = 267 and (1024 - 473) / 2 = 275.
  EXPECT_LT(windowShown, focus);
  // Centred in the 1280 x 1024 work area.
  EXPECT_EQ(form->BoundsRect(), Bounds(267, 275, 746, 473));
}

struct BezarCase {
  const char* name;
  Text host, port, user, password;
  Text want;
};

// Each non-empty field adds ;Key=value in the fixed order host, port, user name, password. Empty
// fields add nothing, and values pass through untrimmed and unescaped.
const BezarCase kBezar[] = {
    {"all four, in order", u"proxy.local", u"8080", u"anna", u"titok",
     u";Proxy Host Name=proxy.local;Proxy Port=8080;Proxy User Name=anna;Proxy Password=titok"},
    {"all empty: nothing", u"", u"", u"", u"", u""},
    {"only the port", u"", u"3128", u"", u"", u";Proxy Port=3128"},
    {"user without password", u"p", u"1", u"anna", u"", u";Proxy Host Name=p;Proxy Port=1;Proxy User Name=anna"},
    {"blanks count as typed", u"  ", u" 80 ", u"", u"", u";Proxy Host Name=  ;Proxy Port= 80 "},
    {"host with its port stays one text", u"proxy:8080", u"", u"", u"", u";Proxy Host Name=proxy:8080"},
    {"semicolons, equals signs and quotes pass unchanged", u"h;foo", u"\"80\"", u"a=b", u"p;w=\"x\"",
     u";Proxy Host Name=h;foo;Proxy Port=\"80\";Proxy User Name=a=b;Proxy Password=p;w=\"x\""},
};

TEST_F(CheckWindow, BezarAppendsTheTypedSettingsHidesTheBoxAndStartsTheTimer) {
  for (const auto& tc : kBezar) {
    SCOPED_TRACE(tc.name);
    Start({u"/proxy"});
    // Run shows the form with the box, so the edits have windows for Type to write into.
    Application.Run();  // the fake loop returns at once
    Type(form->eProxyHost, tc.host);
    Type(form->eProxyPort, tc.port);
    Type(form->eProxyUsername, tc.user);
    Type(form->eProxyPassword, tc.password);
    platform.log.clear();
    form->btnBezar->Pressed();
    // ProxyParams is held as a Secret; Reveal gives its text for the comparison.
    EXPECT_EQ(ToUtf8(ProxyParams.Reveal()), ToUtf8(tc.want));
    EXPECT_FALSE(form->pProxy->Visible());
    EXPECT_TRUE(Logged("visible pProxy 0"));
    EXPECT_TRUE(form->tmrTimer->Enabled());
    EXPECT_TRUE(Logged("timer start tmrTimer 500"));
    TearDown();
  }
}

TEST_F(CheckWindow, ProxyParamsIsClearedByFormCreateAndByFinalization) {
  // A value set before Start must be gone after it, and Finalization must clear the value set
  // afterwards.
  ProxyParams = u";Proxy Port=1";
  Start({});
  EXPECT_TRUE(ProxyParams.empty());
  ProxyParams = u";Proxy Port=2";
  Finalization();
  EXPECT_TRUE(ProxyParams.empty());
}

// The check on a platform with no display and no server: every outcome that
// needs no login. (Logins against a real server are the integration tests'.)
struct CheckCase {
  const char* name;
  Text proxyParams;  // as Bezár would have left them
  bool attempted;    // false: the connect string was rejected (state Stopped)
  Text errorBox;     // the application-level handler's text, when rejected
};

// {port}: a loopback port that nothing listens on, chosen by the system.
const CheckCase kChecks[] = {
    {"proxy nobody listens on: failure", u";Proxy Host Name=127.0.0.1;Proxy Port={port}", true, u""},
    {"proxy port 0: failure", u";Proxy Host Name=127.0.0.1;Proxy Port=0", true, u""},
    {"port abc: error box", u";Proxy Host Name=127.0.0.1;Proxy Port=abc", false,
     u"Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value."},
    {"blank port: error box", u";Proxy Port=   ", false,
     u"Invalid connection parameter value:\r\nProxy Port=\r\n'' is not a valid integer value."},
    {"unknown key after a host: error box", u";Proxy Host Name=x;foo", false,
     u"Connection parameter name is unknown: foo."},
};

TEST_F(CheckWindow, CheckOutcomesWithoutAServer) {
  for (const auto& tc : kChecks) {
    SCOPED_TRACE(tc.name);
    Start({});
    Text params(tc.proxyParams);
    // replace(at, 6, ...) swaps exactly the six characters of {port} for the port number.
    if (const auto at = params.find(u"{port}"); at != Text::npos) {
      const std::string port = std::to_string(velmor::test::peer::UnusedLoopbackPort());
      params.replace(at, 6, Text(port.begin(), port.end()));
    }
    ProxyParams = Secret(params);
    platform.log.clear();
    // Each turn of the fake loop fires tmrTimer; the assertions below expect the check to have
    // stopped the timer.
    platform.messageLoop = [this] { form->tmrTimer->Tick(); };
    Application.Run();

    EXPECT_FALSE(form->tmrTimer->Enabled());
    EXPECT_TRUE(form->lKapcsolodas->Visible());
    // The connecting text is on the screen before the first pause.
    const auto& log = platform.log;
    const auto firstRepaint = std::find(log.begin(), log.end(), "repaint frmVelmorCheck");
    const auto firstSleep = std::find(log.begin(), log.end(), "sleep 400");
    ASSERT_NE(firstRepaint, log.end());
    EXPECT_LT(firstRepaint, firstSleep);
    if (tc.attempted) {
      EXPECT_TRUE(platform.errorBoxes.empty());
      // An attempted connection pauses twice for 400 ms. A rejected connect string stops after the
      // first pause and shows a single error box captioned Velmorcheck instead of the result
      // labels.
      EXPECT_EQ(platform.sleeps, (std::vector<int>{400, 400}));
      EXPECT_TRUE(form->lEredmeny->Visible());
      EXPECT_EQ(form->lEredmeny->Caption(), u"SIKERTELEN kapcsolódás!");
      EXPECT_TRUE(form->lUzenet->Visible());
      EXPECT_EQ(form->lUzenet->Caption(), CheckTexts::FailureMessage());
      // The message is drawn at once, after the last pause.
      const auto lastRepaint = std::find(log.rbegin(), log.rend(), "repaint frmVelmorCheck");
      const auto lastSleep = std::find(log.rbegin(), log.rend(), "sleep 400");
      // Reverse iterators count from the end, so a smaller lastRepaint means the repaint comes
      // after the last sleep.
      EXPECT_LT(lastRepaint, lastSleep);
    } else {
      ASSERT_EQ(platform.errorBoxes.size(), 1u);
      EXPECT_EQ(ToUtf8(platform.errorBoxes[0].message), ToUtf8(tc.errorBox));
      EXPECT_EQ(ToUtf8(platform.errorBoxes[0].caption), "Velmorcheck");
      EXPECT_EQ(platform.sleeps, (std::vector<int>{400}));
      EXPECT_FALSE(form->lEredmeny->Visible());
      EXPECT_FALSE(form->lUzenet->Visible());
    }
    EXPECT_FALSE(Adatok::Adat->UniConnectionMySQL->Connected());
    TearDown();
    // The platform outlives TearDown, so its error boxes and sleeps are emptied before the next
    // row.
    platform.errorBoxes.clear();
    platform.sleeps.clear();
  }
}

struct PointCase {
  const char* name;
  TPoint at;
  bool onCloseLabel;
};

// The close label's own rectangle is 321..424 x 422..442; the face around it
// (281..464 x 419..447) does not react.
const PointCase kPoints[] = {
    {"top-left pixel of the label", {321, 422}, true},
    {"bottom-right pixel of the label", {424, 442}, true},
    {"middle of the label", {370, 432}, true},
    {"face left of the label", {320, 432}, false},
    {"face right of the label", {425, 432}, false},
    {"face above the label", {370, 421}, false},
    {"face below the label", {370, 443}, false},
    {"title band", {100, 20}, false},
};

TEST_F(CheckWindow, OnlyTheCloseLabelsRectangleClosesAndShowsTheHand) {
  for (const auto& tc : kPoints) {
    SCOPED_TRACE(tc.name);
    Start({u"/proxy"});
    Application.Run();
    // Bounds(321, 422, 104, 21) gives last pixels 321 + 104 - 1 = 424 and 422 + 21 - 1 = 442. Both
    // corners show the hand and close the window; one pixel beyond does neither.
    EXPECT_EQ(form->CursorAt(tc.at), tc.onCloseLabel ? TCursor::crHandPoint : TCursor::crDefault);
    form->MouseDown(tc.at);
    form->MouseUp(tc.at);
    // A click on the label ends the application and hides the window. Anywhere else, both stay as
    // they were.
    EXPECT_EQ(Application.Terminated(), tc.onCloseLabel);
    EXPECT_EQ(form->Showing(), !tc.onCloseLabel);
    TearDown();
  }
}

TEST_F(CheckWindow, MaximizedLayoutFollowsTheAnchors) {
  Start({});
  form->ShowForm(TWindowState::wsMaximized);
  form->Resized(Bounds(0, 0, 1280, 1024));  // 534 wider, 551 taller
  EXPECT_EQ(form->JvGradient1->BoundsRect(), Bounds(0, 0, 1280, 1024));
  EXPECT_EQ(form->Shape1->BoundsRect(), Bounds(0, 0, 1280, 1024));
  EXPECT_EQ(form->Shape3->BoundsRect(), Bounds(1, 1, 1278, 39));
  // The title is sized to its text; it stays where it was.
  EXPECT_EQ(form->lCim->Left(), 13);
  EXPECT_EQ(form->lCim->Top(), 7);
  // Bottom-anchored edges move by 551: lUzenet's height grows from 283 to 834, shBezaras's top
  // goes from 419 to 970, and its label's top from 422 to 973. Shape3 widens by 534 to 1278, and
  // pProxy keeps its place and size.
  EXPECT_EQ(form->lUzenet->BoundsRect(), Bounds(32, 121, 689, 834));
  EXPECT_EQ(form->shBezaras->BoundsRect(), Bounds(281, 970, 184, 29));
  EXPECT_EQ(form->lBezarasCimke->BoundsRect(), Bounds(321, 973, 104, 21));
  EXPECT_EQ(form->pProxy->BoundsRect(), Bounds(168, 136, 409, 201));
}

}  // namespace
}  // namespace velmor::uVelmorCheckMain
