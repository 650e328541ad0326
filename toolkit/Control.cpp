#include "toolkit/Control.h"

#include <algorithm>

#include "toolkit/Form.h"
#include "toolkit/GraphicControl.h"
#include "toolkit/WinControl.h"

namespace velmor::vcl {

TControl::TControl(TWinControl* parent) : parent_(parent) {
  if (parent_ == nullptr) return;
  parent_->controls_.push_back(this);
  color_ = parent_->Color();
  font_ = parent_->Font();
}

TControl::~TControl() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->controls_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  if (parent_->pressed_ == this) parent_->pressed_ = nullptr;
  parent_->Invalidate();
}

TForm* TControl::ParentForm() {
  TControl* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return dynamic_cast<TForm*>(top);
}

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

namespace {
// The window that shows `control`: its own, or the one it is painted on.
TWinControl* ShowingWindow(TControl& control) {
  if (auto* windowed = dynamic_cast<TWinControl*>(&control)) return windowed;
  return control.Parent();
}
}  // namespace

void TControl::Invalidate() {
  TWinControl* window = ShowingWindow(*this);
  if (window != nullptr && window->Backend() != nullptr) window->Backend()->Invalidate();
}

void TControl::Repaint() {
  TWinControl* window = ShowingWindow(*this);
  if (window == nullptr || window->Backend() == nullptr) return;
  window->Backend()->Invalidate();
  window->Backend()->RepaintNow();
}

void TControl::ApplyAnchors(int dx, int dy) {
  int left = Left();
  int top = Top();
  int width = Width();
  int height = Height();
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
  SetBounds(left, top, std::max(width, 0), std::max(height, 0));
}

}  // namespace velmor::vcl
