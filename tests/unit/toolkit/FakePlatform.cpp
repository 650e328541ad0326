/*
 * Implements the fake platform and recording canvas that the toolkit tests run against. Each call
 * from the core that has an effect becomes a readable line in FakePlatform::log, or in
 * RecordingCanvas::ops for painting, built with the Describe helpers. FakeWindow records register
 * themselves with their platform while they are alive, which is how WindowOf finds a control's
 * window. Text measuring is fixed at 7 pixels a character and 19 a line, so expected sizes can be
 * computed by hand.
 */
#include "tests/unit/toolkit/FakePlatform.h"

#include <algorithm>

namespace velmor::vcl::test {

namespace {

// A value outside the enum prints as "?".
const char* KindName(TWindowKind kind) {
  switch (kind) {
    case TWindowKind::Form: return "Form";
    case TWindowKind::Panel: return "Panel";
    case TWindowKind::Edit: return "Edit";
    case TWindowKind::Button: return "Button";
  }
  return "?";
}

const char* StateName(TWindowState state) {
  switch (state) {
    case TWindowState::wsNormal: return "normal";
    case TWindowState::wsMinimized: return "minimized";
    case TWindowState::wsMaximized: return "maximized";
  }
  return "?";
}

// Only logs starts and stops with the timer's name and interval; ticks come from the test calling
// TTimer::Tick.
class FakeTimer final : public ITimerBackend {
 public:
  FakeTimer(FakePlatform& platform, TTimer& timer) : platform_(platform), timer_(timer) {}
  void Start(int intervalMs) override {
    platform_.log.push_back("timer start " + ToUtf8(timer_.Name()) + " " + std::to_string(intervalMs));
  }
  void Stop() override { platform_.log.push_back("timer stop " + ToUtf8(timer_.Name())); }

 private:
  FakePlatform& platform_;
  TTimer& timer_;
};

}  // namespace

// Bounds(10,20,70,40) prints as "(10,20 70x40)".
std::string Describe(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width()) + "x" +
         std::to_string(r.Height()) + ")";
}

// A system colour prints as "sys" followed by its enum value, so tests do not depend on real
// system colours.
std::string Describe(TColor c) {
  if (c.system != TSystemColor::NotSystem) return "sys" + std::to_string(static_cast<int>(c.system));
  return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Found by the control's identity; returns null before the control's window is created and after
// it is destroyed.
FakeWindow* FakePlatform::WindowOf(const TWinControl& control) const {
  for (FakeWindow* w : windows) {
    if (&w->control == &control) return w;
  }
  return nullptr;
}

// The parent window is ignored; each creation is logged with its kind and name, as in "create Form
// main".
std::unique_ptr<IWindowBackend> FakePlatform::CreateWindowBackend(TWinControl& control, IWindowBackend*) {
  log.push_back(std::string("create ") + KindName(control.Kind()) + " " + ToUtf8(control.Name()));
  return std::make_unique<FakeWindow>(*this, control);
}

std::unique_ptr<ITimerBackend> FakePlatform::CreateTimerBackend(TTimer& timer) {
  return std::make_unique<FakeTimer>(*this, timer);
}

// The "loop" and "loop ends" entries bracket whatever the test's callback does; without a callback
// the loop returns at once.
void FakePlatform::RunMessageLoop() {
  log.emplace_back("loop");
  if (messageLoop) messageLoop();
  log.emplace_back("loop ends");
}

void FakePlatform::Terminate() { log.emplace_back("terminate"); }

// Logs the box as well as keeping its text, so its position among other calls can be checked.
void FakePlatform::ShowErrorBox(TextView caption, TextView message) {
  log.emplace_back("error box");
  errorBoxes.push_back({Text(caption), Text(message)});
}

void FakePlatform::Sleep(int milliseconds) {
  log.push_back("sleep " + std::to_string(milliseconds));
  sleeps.push_back(milliseconds);
}

// The font is ignored; each UTF-16 unit counts as 7 pixels, matching RecordingCanvas::TextWidth.
TSize FakePlatform::MeasureText(const TFont&, TextView text) { return {7 * static_cast<int>(text.size()), 19}; }

// Copies the control's bounds, visibility and text at creation and registers the window with the
// platform; the destructor unregisters it, so the windows list holds only live ones.
FakeWindow::FakeWindow(FakePlatform& p, TWinControl& c)
    : platform(p), control(c), bounds(c.BoundsRect()), visible(c.Visible()), text(c.GetText()) {
  platform.windows.push_back(this);
}

FakeWindow::~FakeWindow() {
  auto& all = platform.windows;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void FakeWindow::SetBounds(const TRect& b) {
  bounds = b;
  platform.log.push_back("bounds " + ToUtf8(control.Name()) + " " + Describe(b));
}

void FakeWindow::SetVisible(bool v) {
  visible = v;
  platform.log.push_back("visible " + ToUtf8(control.Name()) + (v ? " 1" : " 0"));
}

void FakeWindow::SetFocus() { platform.log.push_back("focus " + ToUtf8(control.Name())); }

void FakeWindow::SelectAll() { platform.log.push_back("select all " + ToUtf8(control.Name())); }

void FakeWindow::RepaintNow() { platform.log.push_back("repaint " + ToUtf8(control.Name())); }

// Marks the window visible without a "visible" entry; the log gets a single "show" line with the
// state instead.
void FakeWindow::ShowWindow(TWindowState state) {
  visible = true;
  platform.log.push_back("show " + ToUtf8(control.Name()) + " " + StateName(state));
}

void RecordingCanvas::FillRect(const TRect& r, TColor c) { ops.push_back("fill " + Describe(r) + " " + Describe(c)); }

void RecordingCanvas::FrameRect(const TRect& r, TColor c, int width) {
  ops.push_back("frame " + Describe(r) + " " + Describe(c) + " " + std::to_string(width));
}

// Written as "font <name> <height> " followed by "bold " only for a bold font, then the colour.
void RecordingCanvas::SetFont(const TFont& font) {
  ops.push_back("font " + ToUtf8(font.Name) + " " + std::to_string(font.Height) + (font.Bold ? " bold " : " ") +
                Describe(font.Color));
}

void RecordingCanvas::DrawLine(int x, int y, TextView text) {
  ops.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + ToUtf8(text));
}

void RecordingCanvas::SetClip(const TRect& r) { ops.push_back("clip " + Describe(r)); }

}  // namespace velmor::vcl::test
