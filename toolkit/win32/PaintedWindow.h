#pragma once
// The window of a form or a panel: a window of our own class that paints its
// control's face and graphic controls (labels, shapes, gradient) in one
// off-screen pass, and passes clicks, the pointer and close requests to the
// core. A form's window is a borderless popup with a taskbar button; a
// panel's is a child window holding edits and buttons.
#include "toolkit/WinControl.h"
#include "toolkit/win32/NativeWindow.h"
#include "toolkit/win32/Window.h"

namespace velmor::vcl::win32 {

class Win32Platform;

class PaintedWindow : public Window, public NativeWindow {
 public:
  PaintedWindow(Win32Platform& platform, TWinControl& control, HWND parent);

  HWND Handle() const override { return Window::Handle(); }
  TWinControl& Control() const override { return control_; }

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
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool IsForm() const;
  void Paint();
  bool SetCursorFor(WPARAM wParam, LPARAM lParam);
  void Activated(WPARAM wParam);
  void FocusFirst();
  LRESULT ControlColor(HDC hdc, HWND child, bool button);

  Win32Platform& platform_;
  TWinControl& control_;
  bool created_ = false;
  // The child that had the focus when the form was last deactivated.
  HWND savedFocus_ = nullptr;
};

}  // namespace velmor::vcl::win32
