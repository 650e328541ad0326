#pragma once
// A platform with no display, for tests: windows and timers are plain
// records, and every call the core makes is written to a log in order.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/Backend.h"
#include "toolkit/Canvas.h"
#include "toolkit/Timer.h"
#include "toolkit/WinControl.h"

namespace velmor::vcl::test {

struct FakeWindow;

class FakePlatform final : public IPlatform {
 public:
  FakePlatform() { SetPlatform(this); }
  ~FakePlatform() override { SetPlatform(nullptr); }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // What the test sets up.
  TRect workArea = Bounds(0, 0, 1280, 1024);
  TPoint desktopOrigin{};
  TWindowState startupState = TWindowState::wsNormal;
  Text executablePath = u"C:\\Program Files\\RAVEDEVURA\\VelmorCheck.exe";
  Text pathDelimiters = u"\\";
  bool visualStyles = true;
  // Runs inside RunMessageLoop in place of real events.
  std::function<void()> messageLoop;

  // What the core did, in order: "create Form frmX", "visible pProxy 1", ...
  std::vector<std::string> log;
  struct ErrorBox {
    Text caption;
    Text message;
  };
  std::vector<ErrorBox> errorBoxes;
  std::vector<int> sleeps;

  // The record of `control`'s window; null before its handles exist.
  FakeWindow* WindowOf(const TWinControl& control) const;

  std::unique_ptr<IWindowBackend> CreateWindowBackend(TWinControl& control, IWindowBackend* parent) override;
  std::unique_ptr<ITimerBackend> CreateTimerBackend(TTimer& timer) override;
  void RunMessageLoop() override;
  void Terminate() override;
  void ShowErrorBox(TextView caption, TextView message) override;
  void Sleep(int milliseconds) override;
  TRect WorkArea() override { return workArea; }
  TPoint DesktopOrigin() override { return desktopOrigin; }
  TWindowState StartupWindowState() override { return startupState; }
  Text ExecutablePath() override { return executablePath; }
  Text PathDelimiters() override { return pathDelimiters; }
  bool VisualStylesEnabled() override { return visualStyles; }
  // 7 pixels a character, 19 a line.
  TSize MeasureText(const TFont& font, TextView text) override;

  std::vector<FakeWindow*> windows;  // alive ones
};

struct FakeWindow final : IWindowBackend {
  FakeWindow(FakePlatform& platform, TWinControl& control);
  ~FakeWindow() override;
  void SetBounds(const TRect& b) override;
  void SetVisible(bool v) override;
  void SetText(TextView t) override { text = Text(t); }
  Text GetText() const override { return text; }
  void SetFocus() override;
  void SelectAll() override;
  void Invalidate() override { ++invalidations; }
  void RepaintNow() override;
  void ShowWindow(TWindowState state) override;

  FakePlatform& platform;
  TWinControl& control;
  TRect bounds{};
  bool visible = false;
  Text text;  // what the "user" typed into an edit
  int invalidations = 0;
};

// Records what a control paints: one line per call.
class RecordingCanvas final : public ICanvas {
 public:
  std::vector<std::string> ops;
  void FillRect(const TRect& r, TColor c) override;
  void FrameRect(const TRect& r, TColor c, int width) override;
  void SetFont(const TFont& font) override;
  int TextWidth(TextView text) override { return 7 * static_cast<int>(text.size()); }
  int LineHeight() override { return 19; }
  void DrawLine(int x, int y, TextView text) override;
  void SetClip(const TRect& r) override;
  void ResetClip() override {}
};

std::string Describe(const TRect& r);
std::string Describe(TColor c);

}  // namespace velmor::vcl::test
