/*
 * Draws through FLTK's global drawing state, shifting every coordinate by the control's origin in
 * the window. It tracks at most one clip of its own, so ResetClip and the destructor pop only what
 * SetClip pushed.
 */
#include "toolkit/fltk/FltkCanvas.h"

#include <FL/fl_draw.H>

#include <string>

#include "toolkit/fltk/FltkFonts.h"

namespace velmor::vcl::fltk {

FltkCanvas::~FltkCanvas() { ResetClip(); }

void FltkCanvas::FillRect(const TRect& r, TColor color) {
  // An empty or inverted rectangle draws nothing.
  if (r.Width() <= 0 || r.Height() <= 0) return;
  fl_color(ToFl(color));
  fl_rectf(x0_ + r.Left, y0_ + r.Top, r.Width(), r.Height());
}

void FltkCanvas::FrameRect(const TRect& r, TColor color, int width) {
  fl_color(ToFl(color));
  // Each pass draws a one-pixel frame one step further in, stopping at the pen width or when the
  // rectangle runs out: width 2 on 10x5 draws 10x5 at 0 and then 8x3 at 1.
  for (int i = 0; i < width && r.Width() - 2 * i > 0 && r.Height() - 2 * i > 0; ++i) {
    fl_rect(x0_ + r.Left + i, y0_ + r.Top + i, r.Width() - 2 * i, r.Height() - 2 * i);
  }
}

void FltkCanvas::SetFont(const TFont& font) {
  fl_font(FontFace(font), FontSize(font));
  textColor_ = font.Color;
}

int FltkCanvas::TextWidth(TextView text) {
  const std::string utf8 = ToUtf8(text);
  // Rounds FLTK's fractional width to the nearest pixel.
  return static_cast<int>(fl_width(utf8.c_str(), static_cast<int>(utf8.size())) + 0.5);
}

int FltkCanvas::LineHeight() { return fl_height(); }

void FltkCanvas::DrawLine(int x, int y, TextView text) {
  const std::string utf8 = ToUtf8(text);
  fl_color(ToFl(textColor_));
  // fl_draw takes the baseline: the line's top plus the font's ascent.
  fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x0_ + x, y0_ + y + fl_height() - fl_descent());
}

void FltkCanvas::SetClip(const TRect& r) {
  // The previous clip is popped first, so a new clip replaces it rather than nesting inside it.
  ResetClip();
  fl_push_clip(x0_ + r.Left, y0_ + r.Top, r.Width(), r.Height());
  clipped_ = true;
}

void FltkCanvas::ResetClip() {
  if (!clipped_) return;
  fl_pop_clip();
  clipped_ = false;
}

}  // namespace velmor::vcl::fltk
