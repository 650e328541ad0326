/*
 * Tests painting and sizing of graphic and windowed controls, and the timer, against the fake
 * platform. Paint output is captured by a recording canvas as one string per drawing call and
 * compared with expected lists. The canvas measures each character as 7 pixels wide and each line
 * as 19 pixels high, so every expected coordinate in these tests can be worked out by hand. The
 * timer tests check which starts and stops reach the platform, and that an exception from a
 * handler reaches the error box.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Application.h"
#include "toolkit/Label.h"
#include "toolkit/Panel.h"
#include "toolkit/Shape.h"
#include "toolkit/Timer.h"

namespace velmor::vcl {
namespace {

using Ops = std::vector<std::string>;

// A parent form with a 400x300 client area for the controls under test.
struct Host : TForm {
  Host() {
    SetName(u"host");
    SetClientSize(400, 300);
  }
};

// The recording canvas measures 7 pixels a character and 19 a line.
struct LabelCase {
  const char* name;
  TAlignment alignment;
  bool transparent;
  bool wordWrap;
  bool visualStyles;
  Text caption;
  Ops want;
};

const char* const kFont = "font Segoe UI 16 rgb(255,255,255)";

// All labels sit at (10,20) with a size of 70x40. Right-aligned "abc" starts at 10+70-3*7 = 59.
// Lines fall at y 20, 39 and 58, and a fourth line would start at 77, below the bottom edge at 60.
// With wrapping, "aaaa bbbb" is 63 pixels wide and fits, while adding " cc" would make 84.
const LabelCase kLabels[] = {
    {"transparent: text only", TAlignment::taLeftJustify, true, false, true, u"abc",
     {"clip (10,20 70x40)", kFont, "text 10,20 abc"}},
    {"opaque: its colour first", TAlignment::taLeftJustify, false, false, true, u"abc",
     {"fill (10,20 70x40) rgb(0,84,128)", "clip (10,20 70x40)", kFont, "text 10,20 abc"}},
    {"transparent without visual styles paints its colour", TAlignment::taLeftJustify, true, false, false, u"abc",
     {"fill (10,20 70x40) rgb(0,84,128)", "clip (10,20 70x40)", kFont, "text 10,20 abc"}},
    {"right-aligned ends at the right edge", TAlignment::taRightJustify, true, false, true, u"abc",
     {"clip (10,20 70x40)", kFont, "text 59,20 abc"}},
    {"CR LF starts a line; lines past the box are not drawn", TAlignment::taLeftJustify, true, false, true,
     u"one\r\ntwo\r\nthree\r\nfour",
     {"clip (10,20 70x40)", kFont, "text 10,20 one", "text 10,39 two", "text 10,58 three"}},
    {"word wrap inside the box width", TAlignment::taLeftJustify, true, true, true, u"aaaa bbbb cc",
     {"clip (10,20 70x40)", kFont, "text 10,20 aaaa bbbb", "text 10,39 cc"}},
};

// Each row gets its own platform because the visual-styles setting differs from row to row.
TEST(LabelPaint, Table) {
  for (const auto& tc : kLabels) {
    SCOPED_TRACE(tc.name);
    test::FakePlatform platform;
    platform.visualStyles = tc.visualStyles;
    Host host;
    TLabel label(host);
    label.SetAutoSize(false);
    label.SetBounds(10, 20, 70, 40);
    label.SetColor(Rgb(0, 84, 128));
    // The white colour and the height of 16 are what make up the kFont line.
    label.SetFont({u"Segoe UI", 16, false, clWhite, CharsetEastEurope});
    label.SetAlignment(tc.alignment);
    label.SetTransparent(tc.transparent);
    label.SetWordWrap(tc.wordWrap);
    label.SetCaption(tc.caption);
    test::RecordingCanvas canvas;
    label.Paint(canvas);
    EXPECT_EQ(canvas.ops, tc.want);
  }
}

// Once the window exists, auto size measures the caption. "abcd" becomes 4*7 = 28 by 19. "Proxy
// host:" is 11*7 = 77 wide and keeps its right edge at 100+71 = 171, so it starts at 94. The later
// 23-character caption gives 161.
TEST(LabelAutoSize, MeasuresOnceTheWindowExists) {
  test::FakePlatform platform;
  Host host;
  TLabel left(host);
  left.SetBounds(10, 10, 100, 21);
  left.SetCaption(u"abcd");
  TLabel right(host);
  right.SetBounds(100, 40, 71, 20);
  right.SetAlignment(TAlignment::taRightJustify);
  right.SetCaption(u"Proxy host:");
  TLabel wrapped(host);
  wrapped.SetBounds(0, 100, 50, 50);
  wrapped.SetWordWrap(true);
  wrapped.SetCaption(u"a long text");

  // No platform fonts before the window exists: the set size stands.
  EXPECT_EQ(left.BoundsRect(), Bounds(10, 10, 100, 21));
  host.ShowForm();
  EXPECT_EQ(left.BoundsRect(), Bounds(10, 10, 28, 19));
  // Right-aligned text keeps its right edge at 171.
  EXPECT_EQ(right.BoundsRect(), Bounds(94, 40, 77, 19));
  // A wrapping label keeps its box.
  EXPECT_EQ(wrapped.BoundsRect(), Bounds(0, 100, 50, 50));
  // A longer text later grows the box.
  left.SetCaption(u"SIKERTELEN kapcsolódás!");
  EXPECT_EQ(left.Width(), 7 * 23);
}

struct ShapeCase {
  const char* name;
  TPen pen;
  TBrush brush;
  Ops want;
};

const ShapeCase kShapes[] = {
    {"outline only", {Rgb(155, 220, 255), 1, TPenStyle::psSolid}, {clWhite, TBrushStyle::bsClear},
     {"frame (0,0 746x473) rgb(155,220,255) 1"}},
    {"fill only: the brush reaches the edge", {Rgb(0, 69, 106), 1, TPenStyle::psClear},
     {Rgb(0, 69, 106), TBrushStyle::bsSolid}, {"fill (0,0 746x473) rgb(0,69,106)"}},
    {"fill, then the outline over its edge", {Rgb(155, 220, 255), 1, TPenStyle::psSolid},
     {Rgb(0, 83, 128), TBrushStyle::bsSolid},
     {"fill (0,0 746x473) rgb(0,83,128)", "frame (0,0 746x473) rgb(155,220,255) 1"}},
};

// One host is shared by all rows; each shape is destroyed at the end of its iteration, so only one
// is ever present.
TEST(ShapePaint, Table) {
  test::FakePlatform platform;
  Host host;
  for (const auto& tc : kShapes) {
    SCOPED_TRACE(tc.name);
    TShape shape(host);
    shape.SetBounds(0, 0, 746, 473);
    shape.SetPen(tc.pen);
    shape.SetBrush(tc.brush);
    test::RecordingCanvas canvas;
    shape.Paint(canvas);
    EXPECT_EQ(canvas.ops, tc.want);
  }
}

// The window paints its face and then its graphic controls, bottom to top,
// leaving out hidden ones.
TEST(WindowPaint, FaceThenVisibleControlsInOrder) {
  // The face colour is a system colour, which the canvas prints as "sys" followed by its enum
  // value. The hidden shape adds no fill of its own.
  test::FakePlatform platform;
  Host host;
  host.SetColor(clBtnFace);
  TShape bottom(host);
  bottom.SetBounds(0, 0, 400, 300);
  bottom.SetPen({clBlack, 1, TPenStyle::psClear});
  bottom.SetBrush({Rgb(1, 2, 3), TBrushStyle::bsSolid});
  TShape hidden(host);
  hidden.SetVisible(false);
  TShape top(host);
  top.SetBounds(5, 5, 10, 10);
  top.SetPen({clBlack, 1, TPenStyle::psClear});
  top.SetBrush({Rgb(4, 5, 6), TBrushStyle::bsSolid});
  test::RecordingCanvas canvas;
  host.PaintWindow(canvas);
  EXPECT_EQ(canvas.ops,
            (Ops{"fill (0,0 400x300) sys1", "fill (0,0 400x300) rgb(1,2,3)", "fill (5,5 10x10) rgb(4,5,6)"}));
}

// The panel paints in its own coordinates starting at (0,0). The top and left edges are drawn in
// one system colour, and the right and bottom edges in another over the full size. The top row is
// 408 wide and the left column 200 high, so they leave the far corners to the other two edges.
TEST(PanelPaint, WhiteWithARaisedEdge) {
  test::FakePlatform platform;
  Host host;
  TPanel panel(host);
  panel.SetBounds(168, 136, 409, 201);
  panel.SetColor(clWhite);
  panel.SetShowCaption(false);
  test::RecordingCanvas canvas;
  panel.PaintWindow(canvas);
  EXPECT_EQ(canvas.ops, (Ops{"fill (0,0 409x201) rgb(255,255,255)", "fill (0,0 408x1) sys2", "fill (0,0 1x200) sys2",
                             "fill (408,0 1x201) sys3", "fill (0,200 409x1) sys3"}));
}

// The platform is declared before the timer, so the timer is destroyed while the fake is still
// installed.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.Initialize();
    timer.SetName(u"tmr");
  }
  test::FakePlatform platform;
  TTimer timer;
};

// Enabling without a handler starts nothing, and switching off a timer that never started logs no
// stop, so the log holds exactly one start and one stop.
TEST_F(TimerTest, RunsOnlyWhileEnabledWithAHandler) {
  timer.SetEnabled(false);
  timer.SetInterval(500);
  EXPECT_TRUE(platform.log.empty());
  timer.SetEnabled(true);  // no handler yet: nothing to run
  EXPECT_TRUE(platform.log.empty());
  timer.SetEnabled(false);

  int ticks = 0;
  timer.OnTimer = [&ticks](TComponent*) { ++ticks; };
  timer.SetEnabled(true);
  timer.Tick();
  timer.Tick();
  timer.SetEnabled(false);
  timer.Tick();  // already on its way when switched off: dropped
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(platform.log, (Ops{"timer start tmr 500", "timer stop tmr"}));
}

// The handler switches the timer off on its first run, so the second Tick is dropped.
TEST_F(TimerTest, AHandlerThatSwitchesItselfOffRunsOnce) {
  int ticks = 0;
  timer.SetInterval(500);
  timer.OnTimer = [&](TComponent*) {
    ++ticks;
    timer.SetEnabled(false);
  };
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(ticks, 1);
}

// The caption comes from the fake's default executable path, and the message gets its closing full
// stop.
TEST_F(TimerTest, HandlerExceptionReachesTheErrorBox) {
  timer.OnTimer = [](TComponent*) { throw std::runtime_error("Connection parameter name missing"); };
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  timer.Tick();
  ASSERT_EQ(platform.errorBoxes.size(), 1u);
  EXPECT_EQ(ToUtf8(platform.errorBoxes[0].caption), "Velmorcheck");
  EXPECT_EQ(ToUtf8(platform.errorBoxes[0].message), "Connection parameter name missing.");
}

}  // namespace
}  // namespace velmor::vcl
