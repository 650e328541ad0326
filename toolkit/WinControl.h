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

class TGraphicControl;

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

  // The topmost visible graphic control at `p` (client coordinates), or null.
  TGraphicControl* ControlAt(TPoint p) const;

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

  void BoundsChanged() override;
  void VisibleChanged() override;
  void LookChanged() override;

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  Text text_;
  int tabOrder_ = 0;
  bool tabStop_ = false;
  TGraphicControl* pressed_ = nullptr;
  std::unique_ptr<IWindowBackend> backend_;
};

}  // namespace velmor::vcl
