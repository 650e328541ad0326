#pragma once
// The seam between the toolkit's portable core and a platform. The core keeps
// every control's state in plain objects; a backend mirrors that state into
// real windows and reports the user's input back. Exactly one backend is
// linked in, chosen by CMake (toolkit/win32 or toolkit/fltk); it provides
// CreateNativePlatform().
//
// Calls from a backend into the core (paint, mouse, close, resize, dialog
// keys, timer, button click) go through the noexcept entry points of
// TWinControl, TForm, TButton and TTimer: they catch everything and hand it
// to the application's handler (EventGuard.h), so no exception reaches a
// window procedure or an FLTK callback.
#include <memory>

#include "common/Secret.h"
#include "common/Text.h"
#include "toolkit/Font.h"
#include "toolkit/Types.h"

namespace velmor::vcl {

class TWinControl;
class TTimer;

// The real window behind a form, panel, edit or button. Geometry is relative
// to the parent's client area; a form's is its client area on the screen
// (a borderless form's window is its client area).
class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  virtual void SetBounds(const TRect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  // Caption of a form or button, text of an edit.
  virtual void SetText(TextView text) = 0;
  // What the user has typed into an edit (the caption otherwise).
  virtual Text GetText() const = 0;
  // What the user has typed into a password edit, straight into a secret.
  // Edits read their native control so that no plain copy is made on the
  // way; for other windows (and test doubles) a wiped copy of GetText().
  virtual Secret GetSecretText() const;
  virtual void SetFocus() = 0;
  // Edits only: selects the whole text (others ignore it).
  virtual void SelectAll() = 0;
  // The graphic controls painted by this window changed.
  virtual void Invalidate() = 0;
  // Paints what is invalid now, so it is on the screen before this returns.
  virtual void RepaintNow() = 0;
  // Forms only: make the window visible for the first time in `state`.
  virtual void ShowWindow(TWindowState state) = 0;
};

class ITimerBackend {
 public:
  virtual ~ITimerBackend() = default;
  // Calls TTimer::Tick about every `intervalMs` until Stop; a late timer
  // delivers one tick, never a burst.
  virtual void Start(int intervalMs) = 0;
  virtual void Stop() = 0;
};

class IPlatform {
 public:
  virtual ~IPlatform() = default;

  // The real window of `control` (its Kind() says which), inside `parent`'s
  // (null for a form). Reads the control's current state; later changes are
  // pushed through the returned object.
  virtual std::unique_ptr<IWindowBackend> CreateWindowBackend(TWinControl& control, IWindowBackend* parent) = 0;
  virtual std::unique_ptr<ITimerBackend> CreateTimerBackend(TTimer& timer) = 0;

  // Dispatches events until Terminate is called.
  virtual void RunMessageLoop() = 0;
  virtual void Terminate() = 0;

  // A modal box with an error icon and one OK button; returns after OK.
  virtual void ShowErrorBox(TextView caption, TextView message) = 0;
  // Blocks the calling (GUI) thread.
  virtual void Sleep(int milliseconds) = 0;

  // The primary monitor's area less the taskbar, and the top-left corner of
  // the virtual desktop, in screen pixels.
  virtual TRect WorkArea() = 0;
  virtual TPoint DesktopOrigin() = 0;
  // How the process was asked to show its first window (a shortcut's "Run").
  virtual TWindowState StartupWindowState() = 0;
  // The running executable's full path, and the characters that end a
  // directory in it.
  virtual Text ExecutablePath() = 0;
  virtual Text PathDelimiters() = 0;
  // Transparent labels need visual styles; without them they paint opaque.
  virtual bool VisualStylesEnabled() = 0;
  // Width and height of `text` (CR LF breaks lines) in `font`, as a label
  // sized to its text would be. Only asked once windows exist.
  virtual TSize MeasureText(const TFont& font, TextView text) = 0;
};

// Provided by the backend CMake links in.
std::unique_ptr<IPlatform> CreateNativePlatform();

// The platform in use: the native one, created on first use, unless a test
// has installed its own.
IPlatform& Platform();
// Installs `platform` (not owned) in place of the native one; null restores
// the native one. For tests.
void SetPlatform(IPlatform* platform);

}  // namespace velmor::vcl
