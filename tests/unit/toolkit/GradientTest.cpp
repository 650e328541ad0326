/*
 * Checks GradientBands, which cuts a width into 100 bands indexed 0 to 99 and colours each one on
 * the way from the start colour towards the end colour. It also checks TJvGradient, which paints
 * those bands inside its bounds. Edges are k * width / 100 and channels start + k * (end - start)
 * / 100, both rounded with halves going up, so neighbouring bands meet exactly and the end colour
 * itself is never reached.
 */
#include <gtest/gtest.h>

#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Form.h"
#include "toolkit/JvGradient.h"

namespace velmor::vcl {
namespace {

constexpr TColor kStart = Rgb(0, 83, 128);
constexpr TColor kEnd = Rgb(0, 138, 213);

// One row: the width and colours passed to GradientBands, the band index k to inspect, and the
// band expected at that index.
struct BandCase {
  const char* name;
  int width;
  TColor start;
  TColor end;
  int k;
  // Band 1 at 746 pixels: the edges 7.46 and 14.92 round to 7 and 15, green 83 + 0.55 = 83.55
  // rounds to 84, and blue 128 + 0.85 rounds to 129. With falling channels, blue 50 - 0.5 = 49.5
  // still rounds up to 50.
  TGradientBand want;
};

// At 746 pixels: edge k is k * 7.46, and the channels step 0.55 (green) and
// 0.85 (blue) per band.
const BandCase kBands[] = {
    {"first band is the start colour", 746, kStart, kEnd, 0, {0, 7, Rgb(0, 83, 128)}},
    {"second band rounds both edges and channels", 746, kStart, kEnd, 1, {7, 15, Rgb(0, 84, 129)}},
    {"band 10: green 88.5 and blue 136.5 round up", 746, kStart, kEnd, 10, {75, 82, Rgb(0, 89, 137)}},
    {"band 25: left edge 186.5 rounds up", 746, kStart, kEnd, 25, {187, 194, Rgb(0, 97, 149)}},
    {"band 50: halves in both channels", 746, kStart, kEnd, 50, {373, 380, Rgb(0, 111, 171)}},
    {"band 74: right edge 559.5 rounds up", 746, kStart, kEnd, 74, {552, 560, Rgb(0, 124, 191)}},
    {"last band ends at the width, one step short of the end colour", 746, kStart, kEnd, 99,
     {739, 746, Rgb(0, 137, 212)}},
    {"100 pixels: one per band", 100, kStart, kEnd, 42, {42, 43, Rgb(0, 106, 164)}},
    {"50 pixels: even bands take a pixel", 50, kStart, kEnd, 0, {0, 1, Rgb(0, 83, 128)}},
    {"50 pixels: odd bands are empty", 50, kStart, kEnd, 1, {1, 1, Rgb(0, 84, 129)}},
    {"falling channels: halves still round up", 746, Rgb(200, 100, 50), Rgb(0, 0, 0), 1,
     {7, 15, Rgb(198, 99, 50)}},
    {"falling channels: last band", 746, Rgb(200, 100, 50), Rgb(0, 0, 0), 99, {739, 746, Rgb(2, 1, 1)}},
    {"no width: every band empty", 0, kStart, kEnd, 99, {0, 0, Rgb(0, 137, 212)}},
};

TEST(GradientBands, Table) {
  for (const auto& tc : kBands) {
    SCOPED_TRACE(tc.name);
    const auto bands = GradientBands(tc.width, tc.start, tc.end);
    // Every row's k lies in 0..99, the range of band indices.
    const auto& got = bands[static_cast<std::size_t>(tc.k)];
    EXPECT_EQ(got.Left, tc.want.Left);
    EXPECT_EQ(got.Right, tc.want.Right);
    EXPECT_EQ(test::Describe(got.Color), test::Describe(tc.want.Color));
  }
}

// The window's own width: the bands tile it without gap or overlap, 7 or 8
// pixels each, and the end colour never shows.
TEST(GradientBands, TileTheWindowWidth) {
  const auto bands = GradientBands(746, kStart, kEnd);
  // Each band must begin where the previous one ended, and the final x must equal the full width.
  int x = 0;
  for (const auto& band : bands) {
    EXPECT_EQ(band.Left, x);
    EXPECT_TRUE(band.Right - band.Left == 7 || band.Right - band.Left == 8) << band.Left;
    // The last band is start + 99/100 of the difference, so it stays one step short of kEnd.
    EXPECT_NE(band.Color, kEnd);
    x = band.Right;
  }
  EXPECT_EQ(x, 746);
}

// The control paints its bands inside its own box, skipping empty ones.
TEST(JvGradient, PaintsBandsInItsBox) {
  test::FakePlatform platform;
  // A bare form subclass is enough to own the control.
  struct Host : TForm {
  } form;
  TJvGradient gradient(form);
  gradient.SetBounds(10, 20, 50, 30);
  gradient.SetStartColor(kStart);
  gradient.SetEndColor(kEnd);
  test::RecordingCanvas canvas;
  gradient.Paint(canvas);
  // At 50 pixels only the even bands are one pixel wide and the odd ones are empty, so 50 fills
  // remain. The last fill is band 98 at x = 10 + 49, with green 83 + 98 * 0.55 = 136.9 rounding to
  // 137 and blue 128 + 98 * 0.85 = 211.3 rounding to 211.
  ASSERT_EQ(canvas.ops.size(), 50u);
  EXPECT_EQ(canvas.ops.front(), "fill (10,20 1x30) rgb(0,83,128)");
  EXPECT_EQ(canvas.ops.back(), "fill (59,20 1x30) rgb(0,137,211)");
}

}  // namespace
}  // namespace velmor::vcl
