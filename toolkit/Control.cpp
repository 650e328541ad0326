/*
 * The setters store a value only when it differs, then call the matching virtual hook, so each
 * kind of control decides what repainting or resizing it needs. ApplyAnchors turns a change in the
 * parent's size into new bounds through SetBounds.
 */
#include "toolkit/Control.h"

#include <algorithm>

namespace velmor::vcl {

void TControl::SetBounds(int left, int top, int width, int height) {
  const TRect bounds = Bounds(left, top, width, height);
  if (bounds == bounds_) return;
  // The area it leaves needs painting as well as the area it takes.
  Invalidate();
  bounds_ = bounds;
  BoundsChanged();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  VisibleChanged();
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  LookChanged();
}

void TControl::SetFont(const TFont& font) {
  if (font == font_) return;
  font_ = font;
  LookChanged();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::Invalidate() {
  if (IWindowBackend* window = ShowingWindow()) window->Invalidate();
}

void TControl::Repaint() {
  IWindowBackend* window = ShowingWindow();
  if (window == nullptr) return;
  window->Invalidate();
  window->RepaintNow();
}

void TControl::ApplyAnchors(int dx, int dy) {
  int left = Left();
  int top = Top();
  int width = Width();
  int height = Height();
  // With the right anchor the control stretches if Left is also set, otherwise it moves; e.g. dx =
  // 20 grows width 100 to 120, or shifts left 10 to 30.
  if (anchors_.Right) {
    if (anchors_.Left) {
      width += dx;
    } else {
      left += dx;
    }
  }
  if (anchors_.Bottom) {
    if (anchors_.Top) {
      height += dy;
    } else {
      top += dy;
    }
  }
  // Clamped so a shrinking parent never produces a negative size.
  SetBounds(left, top, std::max(width, 0), std::max(height, 0));
}

}  // namespace velmor::vcl
