#include "toolkit/WinControl.h"

#include <algorithm>

#include "toolkit/Application.h"
#include "toolkit/GraphicControl.h"
#include "toolkit/Label.h"

namespace velmor::vcl {

TWinControl::TWinControl(TWinControl* parent) : TControl(parent) {}

TWinControl::~TWinControl() {
  DestroyHandles();
  for (TControl* child : controls_) child->parent_ = nullptr;
}

Text TWinControl::GetText() const { return text_; }

void TWinControl::SetText(TextView text) {
  text_ = Text(text);
  if (backend_) backend_->SetText(text_);
  LookChanged();
}

void TWinControl::SetFocus() {
  if (backend_) backend_->SetFocus();
}

std::vector<TWinControl*> TWinControl::TabList() {
  std::vector<TWinControl*> windowed;
  for (TControl* child : controls_) {
    auto* w = dynamic_cast<TWinControl*>(child);
    if (w != nullptr && w->Visible()) windowed.push_back(w);
  }
  std::stable_sort(windowed.begin(), windowed.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  std::vector<TWinControl*> list;
  for (TWinControl* w : windowed) {
    if (w->TabStop()) list.push_back(w);
    const auto inner = w->TabList();
    list.insert(list.end(), inner.begin(), inner.end());
  }
  return list;
}

TGraphicControl* TWinControl::ControlAt(TPoint p) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    auto* graphic = dynamic_cast<TGraphicControl*>(*it);
    if (graphic != nullptr && graphic->Visible() && graphic->BoundsRect().Contains(p)) return graphic;
  }
  return nullptr;
}

void TWinControl::PaintWindow(ICanvas& canvas) noexcept {
  CallGuarded([&] {
    canvas.ResetClip();
    PaintBackground(canvas);
    for (TControl* child : controls_) {
      auto* graphic = dynamic_cast<TGraphicControl*>(child);
      if (graphic == nullptr || !graphic->Visible()) continue;
      graphic->Paint(canvas);
      canvas.ResetClip();
    }
  });
}

void TWinControl::PaintBackground(ICanvas& canvas) { canvas.FillRect(Bounds(0, 0, Width(), Height()), Color()); }

TCursor TWinControl::CursorAt(TPoint p) const noexcept {
  const TGraphicControl* graphic = ControlAt(p);
  return graphic != nullptr ? graphic->Cursor() : Cursor();
}

void TWinControl::MouseDown(TPoint p) noexcept { pressed_ = ControlAt(p); }

void TWinControl::MouseUp(TPoint p) noexcept {
  TGraphicControl* pressed = pressed_;
  pressed_ = nullptr;
  if (pressed != nullptr && ControlAt(p) == pressed) CallGuarded([pressed] { pressed->Click(); });
}

void TWinControl::CreateHandles(IWindowBackend* parentBackend) {
  if (backend_) return;
  backend_ = Platform().CreateWindowBackend(*this, parentBackend);
  for (TControl* child : controls_) {
    if (auto* windowed = dynamic_cast<TWinControl*>(child)) windowed->CreateHandles(backend_.get());
  }
  // Labels sized to their text can measure it now.
  for (TControl* child : controls_) {
    if (auto* label = dynamic_cast<TLabel*>(child)) label->AdjustBounds();
  }
}

void TWinControl::DestroyHandles() {
  for (TControl* child : controls_) {
    if (auto* windowed = dynamic_cast<TWinControl*>(child)) windowed->DestroyHandles();
  }
  backend_.reset();
}

void TWinControl::BoundsChanged() {
  if (backend_) backend_->SetBounds(BoundsRect());
  TControl::BoundsChanged();
}

void TWinControl::VisibleChanged() {
  if (backend_) backend_->SetVisible(Visible());
}

void TWinControl::LookChanged() {
  if (backend_) backend_->Invalidate();
}

}  // namespace velmor::vcl
