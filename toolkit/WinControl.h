#pragma once
// A control with a real window of its own (form, panel, edit, button). The
// core keeps its state; once the form has created its windows (at its first
// Show) the backend mirrors every change.
#include <memory>
#include <vector>

#include "toolkit/Backend.h"
#include "toolkit/Canvas.h"
#include "toolkit/Control.h"

namespace velmor::vcl {

enum class TWindowKind { Form, Panel, Edit, Button };

class TWinControl : public TControl {
 public:
  explicit TWinControl(TWinControl* parent);
  ~TWinControl() override;

  virtual TWindowKind Kind() const = 0;

  // Children bottom to top: creation order.
  const std::vector<TControl*>& Controls() const { return controls_; }

  // Caption of a form, panel or button; the text of an edit.
  virtual Text GetText() const;
  void SetText(TextView text);

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool stop) { tabStop_ = stop; }

  bool HandleAllocated() const { return backend_ != nullptr; }
  IWindowBackend* Backend() const { return backend_.get(); }

  void SetFocus();
  // The windowed controls inside this one that take the focus by Tab, in
  // tab order (children's order before grandchildren's), visible ones only.
  std::vector<TWinControl*> TabList();

  // How the control answers the dialog keys its form hands round. Tab or
  // Shift+Tab brought the focus here (an edit selects its text too).
  virtual void TabbedInto() { SetFocus(); }
  // Whether `key` presses this control, while it has the focus or elsewhere
  // on the form (buttons only).
  virtual bool PressedByKey(TDialogKey, bool /*focused*/) const { return false; }

  // The topmost visible graphic control at `p` (client coordinates), or null.
  TControl* ControlAt(TPoint p) const;

  // --- Entry points for backends. None of them throws. ---
  // Paints the window's own face and its graphic controls.
  void PaintWindow(ICanvas& canvas) noexcept;
  // The mouse pointer to show at `p`.
  TCursor CursorAt(TPoint p) const noexcept;
  // A click is a press and a release on the same graphic control.
  void MouseDown(TPoint p) noexcept;
  void MouseUp(TPoint p) noexcept;

 protected:
  // The window's face under its graphic controls.
  virtual void PaintBackground(ICanvas& canvas);

  // Creates the real windows of this control and of its windowed children.
  void CreateHandles(IWindowBackend* parentBackend);
  void DestroyHandles();

  IWindowBackend* ShowingWindow() const override { return backend_.get(); }
  void BoundsChanged() override;
  void VisibleChanged() override;
  void LookChanged() override;

 private:
  friend class TGraphicControl;
  // A new child starts with this window's colour and font.
  void Adopt(TControl& child);
  // For a graphic control, which this window paints and whose clicks it takes.
  void InsertGraphic(TControl& child);
  void Remove(TControl& child);

  std::vector<TControl*> controls_;   // every child, in creation order
  std::vector<TControl*> graphics_;   // the graphic ones, in creation order
  std::vector<TWinControl*> windowed_;  // the windowed ones, in creation order
  Text text_;
  int tabOrder_ = 0;
  bool tabStop_ = false;
  TControl* pressed_ = nullptr;
  std::unique_ptr<IWindowBackend> backend_;
};

}  // namespace velmor::vcl
