#pragma once
// What the Win32 backend's windows have in common beyond the core's
// interface: the real handle, so that a parent can place its children and
// the message loop can find the control that has the focus.
#include <windows.h>

#include "toolkit/Backend.h"

namespace velmor::vcl::win32 {

class NativeWindow : public IWindowBackend {
 public:
  virtual HWND Handle() const = 0;
  virtual TWinControl& Control() const = 0;

  // The backend of `hwnd` when it is one of ours (form, panel, edit or button).
  static NativeWindow* FromHandle(HWND hwnd);
};

}  // namespace velmor::vcl::win32
