/*
 * Keeps a windowed control's children in three lists (all children, graphic ones, windowed ones),
 * paints its graphic children and routes their clicks, and builds and tears down the real windows
 * of its windowed ones. The constructor registers a control with its parent and the destructor
 * unregisters it; state changes reach the backend only after CreateHandles has made one.
 */
#include "toolkit/WinControl.h"

#include <algorithm>
#include <iterator>

#include "toolkit/EventGuard.h"

namespace velmor::vcl {

namespace {
// Removes every occurrence of the item; the pointer comparison lets one helper serve all three
// lists.
template <class T>
void Erase(std::vector<T*>& list, const TControl* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

// A windowed child joins controls_ and windowed_ but not graphics_.
TWinControl::TWinControl(TWinControl* parent) : TControl(parent) {
  if (parent == nullptr) return;
  parent->Adopt(*this);
  parent->windowed_.push_back(this);
}

TWinControl::~TWinControl() {
  DestroyHandles();
  // Children are not destroyed here; only their parent link is cleared.
  for (TControl* child : controls_) child->parent_ = nullptr;
  if (Parent() != nullptr) Parent()->Remove(*this);
}

void TWinControl::Adopt(TControl& child) {
  controls_.push_back(&child);
  child.color_ = Color();
  child.font_ = Font();
}

void TWinControl::InsertGraphic(TControl& child) {
  Adopt(child);
  graphics_.push_back(&child);
}

void TWinControl::Remove(TControl& child) {
  Erase(controls_, &child);
  Erase(graphics_, &child);
  Erase(windowed_, &child);
  // A press pending on a removed child is forgotten, so MouseUp cannot click it.
  if (pressed_ == &child) pressed_ = nullptr;
  Invalidate();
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

// Each visible windowed child in tab order is followed by its own tab list, so grandchildren come
// right after their parent. The stable sort keeps creation order among equal TabOrder values. A
// child without TabStop still contributes its descendants; a hidden child hides them all.
std::vector<TWinControl*> TWinControl::TabList() {
  std::vector<TWinControl*> windowed;
  std::copy_if(windowed_.begin(), windowed_.end(), std::back_inserter(windowed),
               [](const TWinControl* w) { return w->Visible(); });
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

TControl* TWinControl::ControlAt(TPoint p) const {
  // Searches from the last created, which is painted on top, downward.
  for (auto it = graphics_.rbegin(); it != graphics_.rend(); ++it) {
    if ((*it)->Visible() && (*it)->BoundsRect().Contains(p)) return *it;
  }
  return nullptr;
}

void TWinControl::PaintWindow(ICanvas& canvas) noexcept {
  CallGuarded([&] {
    canvas.ResetClip();
    PaintBackground(canvas);
    for (TControl* graphic : graphics_) {
      if (!graphic->Visible()) continue;
      graphic->Paint(canvas);
      // The clip is reset after each graphic, so a clip set by one does not limit the next.
      canvas.ResetClip();
    }
  });
}

void TWinControl::PaintBackground(ICanvas& canvas) { canvas.FillRect(Bounds(0, 0, Width(), Height()), Color()); }

TCursor TWinControl::CursorAt(TPoint p) const noexcept {
  const TControl* graphic = ControlAt(p);
  return graphic != nullptr ? graphic->Cursor() : Cursor();
}

void TWinControl::MouseDown(TPoint p) noexcept { pressed_ = ControlAt(p); }

void TWinControl::MouseUp(TPoint p) noexcept {
  TControl* pressed = pressed_;
  pressed_ = nullptr;
  // The press is cleared before Click runs, and Click fires only if the release lands on the
  // control that was pressed.
  if (pressed != nullptr && ControlAt(p) == pressed) CallGuarded([pressed] { pressed->Click(); });
}

void TWinControl::CreateHandles(IWindowBackend* parentBackend) {
  // A second call does nothing; children get their windows after this one so they can take its
  // backend as their parent.
  if (backend_) return;
  backend_ = Platform().CreateWindowBackend(*this, parentBackend);
  for (TWinControl* windowed : windowed_) windowed->CreateHandles(backend_.get());
  for (TControl* graphic : graphics_) graphic->ParentWindowCreated();
}

void TWinControl::DestroyHandles() {
  // The children's windows go before this one's.
  for (TWinControl* windowed : windowed_) windowed->DestroyHandles();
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
