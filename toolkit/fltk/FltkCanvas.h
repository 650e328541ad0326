#pragma once
// ICanvas on FLTK's drawing functions, inside a window's draw(). Coordinates
// are the painted control's client pixels, shifted by its origin in the
// window (FLTK widgets inside a window share its coordinates).
#include "toolkit/Canvas.h"

namespace velmor::vcl::fltk {

class FltkCanvas final : public ICanvas {
 public:
  FltkCanvas(int originX, int originY) : x0_(originX), y0_(originY) {}
  ~FltkCanvas() override;
  FltkCanvas(const FltkCanvas&) = delete;
  FltkCanvas& operator=(const FltkCanvas&) = delete;

  void FillRect(const TRect& r, TColor color) override;
  void FrameRect(const TRect& r, TColor color, int width) override;
  void SetFont(const TFont& font) override;
  int TextWidth(TextView text) override;
  int LineHeight() override;
  void DrawLine(int x, int y, TextView text) override;
  void SetClip(const TRect& r) override;
  void ResetClip() override;

 private:
  int x0_;
  int y0_;
  TColor textColor_{};
  bool clipped_ = false;
};

}  // namespace velmor::vcl::fltk
