/*
 * Keeps a tree of backends alongside FLTK's widget tree. Each backend owns one widget and adds
 * itself to its parent's children_ at its tab-order position. It also inserts its widget into the
 * parent's group at that same index. Bounds are relative to the control's parent and become window
 * coordinates through the parent's Origin.
 */
#include "toolkit/fltk/FltkWindow.h"

#include <FL/Fl.H>

#include <algorithm>
#include <string>

#include "toolkit/fltk/FltkPlatform.h"

namespace velmor::vcl::fltk {

// Unlinks from the parent's list first, so the parent's Holding never walks into a destroyed
// backend; the widget leaves its group before it is deleted.
FltkWindow::~FltkWindow() {
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  if (widget_ == nullptr) return;
  if (Fl_Group* group = widget_->parent()) group->remove(widget_);
  delete widget_;
}

const FltkWindow* FltkWindow::Holding(const Fl_Widget* widget) const {
  if (widget == nullptr) return nullptr;
  if (widget_ == widget) return this;
  for (const FltkWindow* child : children_) {
    if (const FltkWindow* found = child->Holding(widget)) return found;
  }
  return nullptr;
}

TPoint FltkWindow::Origin() const { return {widget_->x(), widget_->y()}; }

void FltkWindow::Attach(Fl_Widget* widget) {
  widget_ = widget;
  if (parent_ != nullptr && parent_->Group() != nullptr) {
    // FLTK moves the focus with Tab in the order of a group's children.
    auto& siblings = parent_->children_;
    const auto byTabOrder = [](const FltkWindow* a, const FltkWindow* b) {
      return a->control_.TabOrder() < b->control_.TabOrder();
    };
    // upper_bound puts the new control after siblings of equal TabOrder: with orders 0, 1, 1 and a
    // new 1, index is 3, the same position in the group.
    const auto at = std::upper_bound(siblings.begin(), siblings.end(), this, byTabOrder);
    const int index = static_cast<int>(at - siblings.begin());
    siblings.insert(at, this);
    parent_->Group()->insert(*widget_, index);
  }
  SetBounds(control_.BoundsRect());
  if (!control_.Visible()) widget_->hide();
}

void FltkWindow::SetBounds(const TRect& bounds) {
  // A form has no parent and takes its bounds as they are; a child at (5, 5) in a parent whose
  // origin is (10, 20) lands at (15, 25).
  const TPoint origin = parent_ != nullptr ? parent_->Origin() : TPoint{};
  widget_->resize(origin.X + bounds.Left, origin.Y + bounds.Top, bounds.Width(), bounds.Height());
  if (parent_ != nullptr) parent_->Invalidate();
}

void FltkWindow::SetVisible(bool visible) {
  if (visible) {
    widget_->show();
  } else {
    widget_->hide();
  }
}

void FltkWindow::SetText(TextView text) { widget_->copy_label(ToUtf8(text).c_str()); }

Text FltkWindow::GetText() const { return FromUtf8(widget_->label() != nullptr ? widget_->label() : ""); }

void FltkWindow::SetFocus() { widget_->take_focus(); }

void FltkWindow::Invalidate() { widget_->redraw(); }

void FltkWindow::RepaintNow() { FlushToScreen(); }

void FltkWindow::ShowWindow(TWindowState) { widget_->show(); }

}  // namespace velmor::vcl::fltk
