#pragma once
// One base class for every window of our own class (forms, panels, the
// timers' message-only window): a single static window procedure finds the
// object from its handle and calls its virtual OnMessage. The object is tied
// to the handle on WM_NCCREATE, from CreateWindowExW's lpCreateParams, so it
// sees every message but the very first one or two.
#include <windows.h>

#include "common/Text.h"

namespace velmor::vcl::win32 {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND Handle() const { return hwnd_; }

  // The object behind `hwnd`, or null when it is not a window of our class.
  static Window* FromHandle(HWND hwnd);

 protected:
  void Create(DWORD exStyle, DWORD style, const wchar_t* title, int x, int y, int width, int height, HWND parent);

  // Every message but those before WM_NCCREATE. The default passes it on.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static ATOM RegisterOnce();

  HWND hwnd_ = nullptr;
};

}  // namespace velmor::vcl::win32
