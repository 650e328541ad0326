#pragma once
// The platform on FLTK and X11.
#include "toolkit/Backend.h"

namespace velmor::vcl::fltk {

class FltkPlatform final : public IPlatform {
 public:
  FltkPlatform();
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

 private:
  bool terminated_ = false;
};

// Opens the X display on first use; throws when there is none.
void OpenDisplay();
// Draws every damaged window now and waits until the X server has it.
void FlushToScreen();

}  // namespace velmor::vcl::fltk
