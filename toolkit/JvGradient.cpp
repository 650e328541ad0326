/*
 * Splits a width into 100 bands with rounded edges and interpolated colours. Paint fills each
 * non-empty band as a strip the full height of the control's box.
 */
#include "toolkit/JvGradient.h"

namespace velmor::vcl {

namespace {
// num / den rounded to the nearest whole number, halves upwards; den > 0.
int RoundedDiv(long long num, long long den) {
  // (2*num + den) / (2*den) equals num/den + 1/2; e.g. num = 7, den = 2 gives 16 / 4 = 4 for 3.5.
  const long long twice = 2 * num + den;
  const long long q = twice / (2 * den);
  // Division truncates towards zero, so a negative remainder steps the quotient down to the floor;
  // e.g. num = -2, den = 3: twice = -1, q = 0, remainder -1, result -1.
  return static_cast<int>(twice % (2 * den) < 0 ? q - 1 : q);
}

std::uint8_t Channel(std::uint8_t from, std::uint8_t to, int k) {
  return static_cast<std::uint8_t>(from + RoundedDiv(static_cast<long long>(k) * (to - from), GradientBandCount));
}
}  // namespace

std::array<TGradientBand, GradientBandCount> GradientBands(int width, TColor start, TColor end) {
  std::array<TGradientBand, GradientBandCount> bands{};
  for (int k = 0; k < GradientBandCount; ++k) {
    auto& band = bands[static_cast<std::size_t>(k)];
    // Band k's Right equals band k+1's Left, so bands tile the width without gaps; e.g. width 50
    // gives band 0 as 0 to 1 and band 1 as 1 to 1, which is empty.
    band.Left = RoundedDiv(static_cast<long long>(k) * width, GradientBandCount);
    band.Right = RoundedDiv(static_cast<long long>(k + 1) * width, GradientBandCount);
    band.Color = Rgb(Channel(start.r, end.r, k), Channel(start.g, end.g, k), Channel(start.b, end.b, k));
  }
  return bands;
}

TJvGradient::TJvGradient(TWinControl& parent) : TGraphicControl(parent) {}

void TJvGradient::SetStartColor(TColor color) {
  startColor_ = color;
  Invalidate();
}

void TJvGradient::SetEndColor(TColor color) {
  endColor_ = color;
  Invalidate();
}

void TJvGradient::Paint(ICanvas& canvas) {
  const TRect box = BoundsRect();
  for (const TGradientBand& band : GradientBands(box.Width(), startColor_, endColor_)) {
    // Narrow boxes yield empty bands, which have nothing to fill.
    if (band.Right <= band.Left) continue;
    canvas.FillRect({box.Left + band.Left, box.Top, box.Left + band.Right, box.Bottom}, band.Color);
  }
}

}  // namespace velmor::vcl
