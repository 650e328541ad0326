#pragma once
// A horizontal gradient in 100 vertical bands, as JVCL's TJvGradient draws it.
#include <array>

#include "toolkit/GraphicControl.h"

namespace velmor::vcl {

struct TGradientBand {
  int Left = 0;   // first column
  int Right = 0;  // one past the last column
  TColor Color{};
  friend constexpr bool operator==(const TGradientBand&, const TGradientBand&) = default;
};

inline constexpr int GradientBandCount = 100;

// Band k spans k/100 to (k+1)/100 of `width`, each edge rounded to the nearest
// pixel, and has in each channel start + k/100 of (end - start), rounded to
// the nearest whole number; halves round up. So the last band stops one step
// short of `end`, which never shows.
std::array<TGradientBand, GradientBandCount> GradientBands(int width, TColor start, TColor end);

class TJvGradient : public TGraphicControl {
 public:
  explicit TJvGradient(TWinControl& parent);

  TColor StartColor() const { return startColor_; }
  void SetStartColor(TColor color);
  TColor EndColor() const { return endColor_; }
  void SetEndColor(TColor color);

  void Paint(ICanvas& canvas) override;

 private:
  TColor startColor_ = clWhite;
  TColor endColor_ = clBlack;
};

}  // namespace velmor::vcl
