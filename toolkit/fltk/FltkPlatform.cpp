#include "toolkit/fltk/FltkPlatform.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "toolkit/Form.h"
#include "toolkit/TextLayout.h"
#include "toolkit/fltk/ButtonBackend.h"
#include "toolkit/fltk/EditBackend.h"
#include "toolkit/fltk/FltkFonts.h"
#include "toolkit/fltk/FltkTimer.h"
#include "toolkit/fltk/FormBackend.h"
#include "toolkit/fltk/PanelBackend.h"

// Xlib's macros (None, Status, Bool...) stay out of every header above.
#include <FL/x.H>
#include <X11/Xatom.h>

namespace velmor::vcl {

std::unique_ptr<IPlatform> CreateNativePlatform() { return std::make_unique<fltk::FltkPlatform>(); }

namespace fltk {

void OpenDisplay() {
  if (fl_display != nullptr) return;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("Cannot open the X display named by DISPLAY");
  fl_open_display(display);
  // Exact colours: the gradient's bands differ by one step.
  Fl::visual(FL_RGB);
}

void FlushToScreen() {
  Fl::flush();
  if (fl_display != nullptr) XSync(fl_display, False);
}

namespace {
// Every event passes here before FLTK hands it to a widget.
int DispatchEvent(int event, Fl_Window* window) {
  if (event == FL_KEYBOARD && DialogKeyEvent(window)) return 1;
  return Fl::handle_(event, window);
}
}  // namespace

FltkPlatform::FltkPlatform() { Fl::event_dispatch(&DispatchEvent); }

std::unique_ptr<IWindowBackend> FltkPlatform::CreateWindowBackend(TWinControl& control, IWindowBackend* parent) {
  OpenDisplay();
  // Every backend window here is one of ours.
  auto* container = static_cast<FltkWindow*>(parent);
  switch (control.Kind()) {
    case TWindowKind::Form: return std::make_unique<FormBackend>(static_cast<TForm&>(control));
    case TWindowKind::Panel: return std::make_unique<PanelBackend>(static_cast<TPanel&>(control), container);
    case TWindowKind::Edit: return std::make_unique<EditBackend>(static_cast<TEdit&>(control), container);
    case TWindowKind::Button: return std::make_unique<ButtonBackend>(static_cast<TButton&>(control), container);
  }
  throw std::logic_error("unknown window kind");
}

std::unique_ptr<ITimerBackend> FltkPlatform::CreateTimerBackend(TTimer& timer) {
  return std::make_unique<FltkTimer>(timer);
}

void FltkPlatform::RunMessageLoop() {
  while (!terminated_) Fl::wait();
  terminated_ = false;
}

void FltkPlatform::Terminate() { terminated_ = true; }

void FltkPlatform::ShowErrorBox(TextView caption, TextView message) {
  // FLTK draws a CR as a visible control character.
  Text lines(message);
  lines.erase(std::remove(lines.begin(), lines.end(), u'\r'), lines.end());
  const std::string text = ToUtf8(lines);
  try {
    OpenDisplay();
  } catch (const std::runtime_error&) {
    std::fprintf(stderr, "%s: %s\n", ToUtf8(caption).c_str(), text.c_str());
    return;
  }
  const std::string title = ToUtf8(caption);
  fl_message_title(title.c_str());
  fl_close = "OK";
  fl_alert("%s", text.c_str());
}

void FltkPlatform::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

namespace {

// The desktop's work area as the window manager publishes it (the first of
// _NET_WORKAREA's x, y, width, height quadruples, for the current desktop
// 0), read afresh on every call; FLTK 1.3 keeps its own copy from start-up.
bool PublishedWorkArea(TRect& area) {
  const Atom property = XInternAtom(fl_display, "_NET_WORKAREA", True);
  if (property == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), property, 0, 4, False,
                                        XA_CARDINAL, &type, &format, &count, &remaining, &data);
  const bool ok = status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr;
  if (ok) {
    // Format 32 properties arrive as longs.
    const auto* v = reinterpret_cast<const long*>(data);
    area = Bounds(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
  }
  if (data != nullptr) XFree(data);
  return ok;
}

}  // namespace

TRect FltkPlatform::WorkArea() {
  OpenDisplay();
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  Fl::screen_xywh(x, y, w, h, 0);
  const TRect primary = Bounds(x, y, w, h);
  TRect published{};
  if (!PublishedWorkArea(published)) return primary;
  // The published area spans every monitor; the primary one gets its share.
  const TRect area{std::max(primary.Left, published.Left), std::max(primary.Top, published.Top),
                   std::min(primary.Right, published.Right), std::min(primary.Bottom, published.Bottom)};
  return area.Width() > 0 && area.Height() > 0 ? area : primary;
}

// X11's root window, which spans every monitor, starts at (0, 0).
TPoint FltkPlatform::DesktopOrigin() { return {0, 0}; }

// X11 has no start-up request to open maximized or minimized.
TWindowState FltkPlatform::StartupWindowState() { return TWindowState::wsNormal; }

Text FltkPlatform::ExecutablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? Text() : FromUtf8(path.string());
}

Text FltkPlatform::PathDelimiters() { return u"/"; }

bool FltkPlatform::VisualStylesEnabled() { return true; }

TSize FltkPlatform::MeasureText(const TFont& font, TextView text) {
  OpenDisplay();
  fl_font(FontFace(font), FontSize(font));
  TSize size{};
  const auto lines = LayoutText(text, -1, nullptr);
  for (const Text& line : lines) {
    const std::string utf8 = ToUtf8(line);
    size.cx = std::max(size.cx, static_cast<int>(fl_width(utf8.c_str(), static_cast<int>(utf8.size())) + 0.5));
  }
  size.cy = static_cast<int>(lines.size()) * fl_height();
  return size;
}

}  // namespace fltk
}  // namespace velmor::vcl
