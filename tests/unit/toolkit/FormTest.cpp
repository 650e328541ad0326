/*
 * Exercises the toolkit's form behaviour against test::FakePlatform, which records what the form
 * asks of the windowing layer as text entries in its log. Most tests are tables of named cases run
 * under SCOPED_TRACE. They cover the centring arithmetic, anchor layout after a resize, how a
 * press and a release become a click on the topmost visible graphic control, the hand cursor, tab
 * order and first focus, and where repaints and edit text go. Each test that builds a form first
 * creates a FakePlatform, and order checks compare the positions of entries found in the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Edit.h"
#include "toolkit/Label.h"
#include "toolkit/Panel.h"
#include "toolkit/Shape.h"

namespace velmor::vcl {
namespace {

struct CentreCase {
  const char* name;
  TRect workArea;
  TPoint desktopOrigin;
  TSize size;
  TPoint want;
};

// Each position is the origin plus half the spare room, truncated: (1280 - 746) / 2 = 267 and
// (1024 - 473) / 2 = 275.5, kept as 275. With the work area at (60, 40), 60 + 237 = 297 and 40 +
// 255 = 295. When the form is larger, the negative half is used but never past the desktop origin:
// (640 - 746) / 2 = -53 becomes 0 with the desktop at 0, and stays -53 with the desktop at -1280.
const CentreCase kCentres[] = {
    {"even margins", Bounds(0, 0, 1280, 1024), {0, 0}, {746, 473}, {267, 275}},
    {"odd margins round down", Bounds(0, 0, 1279, 1023), {0, 0}, {746, 473}, {266, 275}},
    {"taskbar on the left and top", Bounds(60, 40, 1220, 984), {0, 0}, {746, 473}, {297, 295}},
    {"larger than the work area is kept at the desktop's corner", Bounds(0, 0, 640, 400), {0, 0}, {746, 473},
     {0, 0}},
    // (745 - 746) / 2 is 0 towards zero, not -1.
    {"halves round towards zero when negative", Bounds(0, 0, 745, 472), {-1280, -200}, {746, 473}, {0, 0}},
    {"may go left of the work area but not of the desktop", Bounds(0, 0, 640, 400), {-1280, 0}, {746, 473},
     {-53, 0}},
    {"primary monitor right of a secondary one", Bounds(1920, 0, 1280, 984), {0, 0}, {746, 473}, {2187, 255}},
};

TEST(CenteredPosition, Table) {
  for (const auto& tc : kCentres) {
    // SCOPED_TRACE attaches the case name to any failure inside the loop, so a failing row is
    // named.
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(CenteredPosition(tc.workArea, tc.desktopOrigin, tc.size), tc.want);
  }
}

// A small form with one control for each anchor combination.
struct AnchorForm : TForm {
  TShape fixed{*this};
  TShape stretchRight{*this};
  TShape stretchBottom{*this};
  TShape moveBottom{*this};
  TShape fill{*this};
  // The client area starts at 200 x 100, so after it grows to 300 x 160 each right-anchored edge
  // moves by 100 and each bottom-anchored edge by 60. stretchRight's width goes from 198 to 298,
  // stretchBottom's height from 50 to 110, and moveBottom's top from 80 to 140.
  AnchorForm() {
    SetClientSize(200, 100);
    fixed.SetBounds(10, 10, 20, 20);
    stretchRight.SetBounds(1, 1, 198, 20);
    stretchRight.SetAnchors(akStretchRight);
    stretchBottom.SetBounds(10, 30, 100, 50);
    stretchBottom.SetAnchors(akStretchBottom);
    moveBottom.SetBounds(50, 80, 40, 15);
    moveBottom.SetAnchors(akMoveBottom);
    fill.SetBounds(0, 0, 200, 100);
    fill.SetAnchors({true, true, true, true});
  }
};

struct AnchorCase {
  const char* name;
  // A pointer to member, so the one static table can name a control of whichever form instance a
  // test builds.
  TShape AnchorForm::*control;
  TRect want;  // after the client area grows to 300 x 160
};

const AnchorCase kAnchors[] = {
    {"left and top: stays", &AnchorForm::fixed, Bounds(10, 10, 20, 20)},
    {"with the right edge: grows wider", &AnchorForm::stretchRight, Bounds(1, 1, 298, 20)},
    {"with the bottom edge: grows taller", &AnchorForm::stretchBottom, Bounds(10, 30, 100, 110)},
    {"moves with the bottom edge", &AnchorForm::moveBottom, Bounds(50, 140, 40, 15)},
    {"all four: fills the client area", &AnchorForm::fill, Bounds(0, 0, 300, 160)},
};

TEST(Anchors, ClientSizeSetInCode) {
  test::FakePlatform platform;
  AnchorForm form;
  // The size is set in code here, before any window exists.
  form.SetClientSize(300, 160);
  for (const auto& tc : kAnchors) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ((form.*tc.control).BoundsRect(), tc.want);
  }
}

TEST(Anchors, WindowMaximizedByThePlatform) {
  test::FakePlatform platform;
  AnchorForm form;
  form.ShowForm(TWindowState::wsMaximized);
  // Resized reports the client rectangle the platform chose after maximizing, and the anchored
  // controls follow it as they do when the size is set in code. The fake window keeps its centred
  // bounds: (1280 - 200) / 2 = 540 and (1024 - 100) / 2 = 462.
  form.Resized(Bounds(0, 0, 300, 160));
  for (const auto& tc : kAnchors) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ((form.*tc.control).BoundsRect(), tc.want);
  }
  // The platform set that size; it is not pushed back to the window.
  EXPECT_EQ(platform.WindowOf(form)->bounds, Bounds(540, 462, 200, 100));
}

// A click is a press and a release on the same visible graphic control; the
// topmost one at the point takes it.
struct ClickForm : TForm {
  TShape face{*this};
  TLabel label{*this};
  TLabel hidden{*this};
  std::vector<std::string> clicks;
  ClickForm() {
    SetClientSize(300, 200);
    face.SetBounds(100, 100, 100, 40);
    // The label is created after the face and lies over it, so it is topmost where they overlap.
    // Its pixels run 120..169 across and 105..124 down, inside the face's 100..199 by 100..139.
    label.SetBounds(120, 105, 50, 20);
    label.SetCursor(TCursor::crHandPoint);
    // This label covers the whole client area, but it is invisible and must take no click.
    hidden.SetBounds(0, 0, 300, 200);
    hidden.SetVisible(false);
    face.OnClick = [this](TComponent*) { clicks.push_back("face"); };
    label.OnClick = [this](TComponent*) { clicks.push_back("label"); };
    hidden.OnClick = [this](TComponent*) { clicks.push_back("hidden"); };
  }
};

struct ClickCase {
  const char* name;
  TPoint down;
  TPoint up;
  std::vector<std::string> want;
};

// A release on a different control from the press yields no click at all, for either control.
// (170, 110) and (130, 125) are one past the label's last column and last row.
const ClickCase kClicks[] = {
    {"on the label", {130, 110}, {131, 111}, {"label"}},
    {"label's top-left pixel", {120, 105}, {120, 105}, {"label"}},
    {"label's bottom-right pixel", {169, 124}, {169, 124}, {"label"}},
    {"just right of the label: the face", {170, 110}, {170, 110}, {"face"}},
    {"just below the label: the face", {130, 125}, {130, 125}, {"face"}},
    {"pressed on the label, released on the face", {130, 110}, {180, 130}, {}},
    {"pressed on the face, released on the label", {180, 130}, {130, 110}, {}},
    {"nothing there (the hidden label does not count)", {10, 10}, {10, 10}, {}},
};

TEST(Mouse, Clicks) {
  test::FakePlatform platform;
  for (const auto& tc : kClicks) {
    SCOPED_TRACE(tc.name);
    // A new form for each row keeps recorded clicks and any pending press from carrying into the
    // next case.
    ClickForm form;
    form.MouseDown(tc.down);
    form.MouseUp(tc.up);
    EXPECT_EQ(form.clicks, tc.want);
  }
}

TEST(Mouse, HandCursorOnlyOverTheLabel) {
  test::FakePlatform platform;
  ClickForm form;
  // These are the same edges as in the click table: the hand shows at both inside corners, the
  // default cursor one pixel outside on each side, and the default again at the middle once the
  // label is hidden.
  EXPECT_EQ(form.CursorAt({120, 105}), TCursor::crHandPoint);
  EXPECT_EQ(form.CursorAt({169, 124}), TCursor::crHandPoint);
  EXPECT_EQ(form.CursorAt({119, 105}), TCursor::crDefault);
  EXPECT_EQ(form.CursorAt({170, 105}), TCursor::crDefault);
  EXPECT_EQ(form.CursorAt({120, 125}), TCursor::crDefault);
  form.label.SetVisible(false);
  EXPECT_EQ(form.CursorAt({130, 110}), TCursor::crDefault);
}

// Tab order follows TabOrder, not creation; a hidden box's edits are skipped.
struct TabForm : TForm {
  TPanel box{*this};
  TEdit second{box};
  // second is constructed before first; the TabOrder values set below decide the tab list, not
  // construction order.
  TEdit first{box};
  TButton third{box};
  TPanel hiddenBox{*this};
  TEdit unreachable{hiddenBox};
  TabForm() {
    SetName(u"tabs");
    first.SetName(u"first");
    second.SetName(u"second");
    third.SetName(u"third");
    first.SetTabOrder(0);
    second.SetTabOrder(1);
    third.SetTabOrder(2);
    // unreachable lives in this hidden panel, so TabList must leave it out.
    hiddenBox.SetVisible(false);
  }
};

TEST(Focus, TabOrderAndFirstFocusAtShow) {
  test::FakePlatform platform;
  TabForm form;
  EXPECT_EQ(form.TabList(), (std::vector<TWinControl*>{&form.first, &form.second, &form.third}));
  form.ShowForm();
  const auto& log = platform.log;
  // The entry names the form by its Name, "tabs". Focus is searched for only from the show entry
  // onwards, so focus given before the window appears would not count.
  const auto shown = std::find(log.begin(), log.end(), "show tabs normal");
  ASSERT_NE(shown, log.end());
  EXPECT_NE(std::find(shown, log.end(), "focus first"), log.end());
}

TEST(Focus, NoFocusWhenNothingTakesIt) {
  test::FakePlatform platform;
  TabForm form;
  // With the only visible panel hidden, no control can take focus.
  form.box.SetVisible(false);
  form.ShowForm();
  // rfind with position 0 can only match at the start, so this is a prefix test: no entry may
  // begin with focus.
  for (const auto& entry : platform.log) EXPECT_EQ(entry.rfind("focus", 0), std::string::npos) << entry;
}

// What OnShow changes is in the window before it first appears.
TEST(Show, OnShowRunsBeforeTheWindowAppears) {
  test::FakePlatform platform;
  TabForm form;
  form.hiddenBox.SetName(u"hiddenBox");
  form.OnShow = [&form](TComponent*) { form.hiddenBox.SetVisible(true); };
  form.ShowForm();
  const auto& log = platform.log;
  // The handler makes the hidden panel visible, and that visible entry must come before the show
  // entry in the log.
  const auto madeVisible = std::find(log.begin(), log.end(), "visible hiddenBox 1");
  const auto shown = std::find(log.begin(), log.end(), "show tabs normal");
  ASSERT_NE(madeVisible, log.end());
  EXPECT_LT(madeVisible, shown);
}

TEST(Show, EditTextComesFromItsWindowOnceItExists) {
  test::FakePlatform platform;
  TabForm form;
  // Before ShowForm there is no window, so GetText returns the text the control keeps itself.
  form.first.SetText(u"before");
  EXPECT_EQ(ToUtf8(form.first.GetText()), "before");
  form.ShowForm();
  // Writing the fake window's text stands for typing. GetText then reports the window's text
  // unchanged, blanks and punctuation included.
  platform.WindowOf(form.first)->text = u"typed ; by=user ";
  EXPECT_EQ(ToUtf8(form.first.GetText()), "typed ; by=user ");
}

TEST(Repaint, PaintsTheWindowAGraphicControlSitsOn) {
  test::FakePlatform platform;
  TabForm form;
  TLabel onForm(form);
  TLabel inBox(form.box);
  form.box.SetName(u"box");
  onForm.Repaint();  // no window yet: nothing to do
  EXPECT_TRUE(platform.log.empty());
  form.ShowForm();
  // Clearing after the show leaves only the two repaints in the log.
  platform.log.clear();
  // A label has no window of its own, so its repaint goes to its parent's window: the form "tabs"
  // for one label and the panel "box" for the other.
  onForm.Repaint();
  inBox.Repaint();
  EXPECT_EQ(platform.log, (std::vector<std::string>{"repaint tabs", "repaint box"}));
}

}  // namespace
}  // namespace velmor::vcl
