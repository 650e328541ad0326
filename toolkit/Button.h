#pragma once
// A push button: a real button window of the platform.
#include "toolkit/WinControl.h"

namespace velmor::vcl {

class TButton : public TWinControl {
 public:
  explicit TButton(TWinControl& parent);
  TWindowKind Kind() const override { return TWindowKind::Button; }

  // Enter (Default) or Escape (Cancel) anywhere on the form presses it.
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  // Enter while it has the focus, else Enter when it is the default button
  // and Escape when it is the cancel one.
  bool PressedByKey(TDialogKey key, bool focused) const override;

  // Backend entry point: the user pressed the button. Never throws.
  void Pressed() noexcept;

 private:
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace velmor::vcl
