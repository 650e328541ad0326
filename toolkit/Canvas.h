#pragma once
// What a backend offers the controls for painting. Coordinates are the
// painted window's client pixels; the backend draws into an off-screen
// buffer and shows it in one piece, so nothing flickers.
#include "common/Text.h"
#include "toolkit/Font.h"
#include "toolkit/Types.h"

namespace velmor::vcl {

class ICanvas {
 public:
  virtual ~ICanvas() = default;

  // Every pixel of `r` (right and bottom exclusive).
  virtual void FillRect(const TRect& r, TColor color) = 0;
  // An outline `width` pixels wide just inside `r`.
  virtual void FrameRect(const TRect& r, TColor color, int width) = 0;

  virtual void SetFont(const TFont& font) = 0;
  virtual int TextWidth(TextView text) = 0;  // in the current font
  virtual int LineHeight() = 0;              // distance between two lines of the current font
  // One line in the current font's colour, its cell's top-left at (x, y), no background.
  virtual void DrawLine(int x, int y, TextView text) = 0;

  // Limits drawing to `r` (within the window) until ResetClip.
  virtual void SetClip(const TRect& r) = 0;
  virtual void ResetClip() = 0;
};

}  // namespace velmor::vcl
