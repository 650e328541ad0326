#pragma once
// What the FLTK backends of forms, panels, edits and buttons share: one FLTK
// widget mirroring one windowed control. FLTK places every widget in its
// window's coordinates, so a child's position is its parent's origin plus
// the control's bounds.
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <vector>

#include "toolkit/Backend.h"
#include "toolkit/WinControl.h"

namespace velmor::vcl::fltk {

class FltkWindow : public IWindowBackend {
 public:
  FltkWindow(TWinControl& control, FltkWindow* parent) : control_(control), parent_(parent) {}
  ~FltkWindow() override;
  FltkWindow(const FltkWindow&) = delete;
  FltkWindow& operator=(const FltkWindow&) = delete;

  // Where the control's client (0, 0) lies in its FLTK window.
  virtual TPoint Origin() const;
  // The group that holds the widgets of child controls, if any.
  virtual Fl_Group* Group() { return nullptr; }
  // The backend of `widget` among this one and those inside it, or null.
  const FltkWindow* Holding(const Fl_Widget* widget) const;

  void SetBounds(const TRect& bounds) override;
  void SetVisible(bool visible) override;
  void SetText(TextView text) override;
  Text GetText() const override;
  void SetFocus() override;
  void SelectAll() override {}
  void Invalidate() override;
  void RepaintNow() override;
  void ShowWindow(TWindowState state) override;

 protected:
  // Takes ownership of `widget`, puts it into the parent's group in tab
  // order, and gives it the control's bounds and visibility.
  void Attach(Fl_Widget* widget);
  Fl_Widget* Widget() const { return widget_; }
  TWinControl& Control() const { return control_; }

 private:
  TWinControl& control_;
  FltkWindow* parent_;
  Fl_Widget* widget_ = nullptr;
  std::vector<FltkWindow*> children_;  // in tab order, as their widgets in Group()
};

}  // namespace velmor::vcl::fltk
