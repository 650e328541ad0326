#pragma once
// An edit or a push button: the system's own EDIT or BUTTON child window
// (themed by common controls 6 through the manifest), inside a form's or a
// panel's window, which receives its notifications.
#include "toolkit/win32/NativeWindow.h"

namespace velmor::vcl::win32 {

class Win32Platform;

class NativeControl : public NativeWindow {
 public:
  NativeControl(Win32Platform& platform, TWinControl& control, HWND parent);
  ~NativeControl() override;
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;

  HWND Handle() const override { return hwnd_; }
  TWinControl& Control() const override { return control_; }

  void SetBounds(const TRect& bounds) override;
  void SetVisible(bool visible) override;
  void SetText(TextView text) override;
  Text GetText() const override;
  Secret GetSecretText() const override;
  void SetFocus() override;
  void SelectAll() override;
  void Invalidate() override;
  void RepaintNow() override;
  void ShowWindow(TWindowState state) override;

  static NativeControl* FromHandle(HWND hwnd);

 private:
  void ApplyLook();

  Win32Platform& platform_;
  TWinControl& control_;
  HWND hwnd_ = nullptr;
};

}  // namespace velmor::vcl::win32
