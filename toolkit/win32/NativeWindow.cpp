/*
 * FromHandle asks Window::FromHandle first and then NativeControl's property; a handle known to
 * neither gives null.
 */
#include "toolkit/win32/NativeWindow.h"

#include "toolkit/win32/NativeControl.h"
#include "toolkit/win32/Window.h"

namespace velmor::vcl::win32 {

NativeWindow* NativeWindow::FromHandle(HWND hwnd) {
  if (Window* own = Window::FromHandle(hwnd)) return dynamic_cast<NativeWindow*>(own);
  return NativeControl::FromHandle(hwnd);
}

}  // namespace velmor::vcl::win32
