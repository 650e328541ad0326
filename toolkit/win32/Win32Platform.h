#pragma once
// The toolkit's platform on Windows: USER windows, GDI painting, the thread's
// message loop, WM_TIMER, MessageBoxW, and what the system says about the
// screen and the process's start.
#include <windows.h>

#include <map>
#include <memory>

#include "toolkit/Backend.h"
#include "toolkit/win32/FontCache.h"
#include "toolkit/win32/ScopedWin.h"

namespace velmor::vcl::win32 {

class TimerWindow;

class Win32Platform : public IPlatform {
 public:
  Win32Platform();
  ~Win32Platform() override;

  std::unique_ptr<IWindowBackend> CreateWindowBackend(TWinControl& control, IWindowBackend* parent) override;
  std::unique_ptr<ITimerBackend> CreateTimerBackend(TTimer& timer) override;
  void RunMessageLoop() override;
  void Terminate() override;
  void ShowErrorBox(TextView caption, TextView message) override;
  void Sleep(int milliseconds) override;
  TRect WorkArea() override;
  TPoint DesktopOrigin() override;
  TWindowState StartupWindowState() override;
  Text ExecutablePath() override;
  Text PathDelimiters() override;
  bool VisualStylesEnabled() override;
  TSize MeasureText(const TFont& font, TextView text) override;

  FontCache& Fonts() { return fonts_; }
  // A solid brush of `color`, kept for the process's life (WM_CTLCOLOR*
  // answers must outlive the message).
  HBRUSH Brush(COLORREF color);

 private:
  // Tab, Shift+Tab, Enter and Escape, before any window sees them: the
  // form decides (TForm::DialogKey); true when it used the key.
  bool HandleDialogKey(const MSG& msg);

  FontCache fonts_;
  std::map<COLORREF, ScopedGdiObj<HBRUSH>> brushes_;
  std::unique_ptr<TimerWindow> timers_;
  HMODULE uxtheme_ = nullptr;
  bool terminated_ = false;
};

}  // namespace velmor::vcl::win32
