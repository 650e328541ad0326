#pragma once
// A top-level window without caption bar, frame or system menu: the user can
// neither move nor resize it. Its controls are members created in the
// derived class's constructor with Own<T>(name, parent).
#include <functional>
#include <utility>

#include "toolkit/WinControl.h"

namespace velmor::vcl {

// Where a form of `size` goes when first shown: centred in `workArea`, halves
// rounded towards zero, never left of or above `desktopOrigin`.
TPoint CenteredPosition(const TRect& workArea, TPoint desktopOrigin, TSize size);

class TForm : public TWinControl {
 public:
  TForm();
  ~TForm() override;
  TWindowKind Kind() const override { return TWindowKind::Form; }

  // Shown on the taskbar button and in the task switcher.
  const Text& Caption() const { return caption_; }
  void SetCaption(TextView caption);

  // A borderless form's client area is the whole window. Changing it moves
  // and stretches the anchored controls.
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientSize(int width, int height);

  TNotifyEvent OnCreate;  // once the derived constructor has finished
  TNotifyEvent OnShow;    // each time the form is shown, before it is painted

  // Runs OnCreate; the application object calls it right after constructing
  // the form, since a constructor cannot call into its derived class.
  void DoCreate();

  // Shows the form. The first time, its windows are created, it is centred in
  // the work area, OnShow runs, and then the window appears in `state`.
  void ShowForm(TWindowState state = TWindowState::wsNormal);
  // Hides the form; closing the main form ends the message loop.
  void Close();
  bool Showing() const { return showing_; }

  // The application object's hook on its main form: what closing it also
  // does (ending the message loop). Not an event for the program's handlers.
  void SetClosedHook(std::function<void()> hook) { closedHook_ = std::move(hook); }

  // --- Entry points for backends. None of them throws. ---
  // The system asks the window to close (Alt+F4, the taskbar, WM_CLOSE,
  // the X11 delete-window message).
  void CloseRequested() noexcept;
  // The platform gave the window a new client size (maximized, say).
  // `clientBounds` on the screen.
  void Resized(const TRect& clientBounds) noexcept;
  // A dialog key pressed in the form while `focused` (null when none of the
  // form's controls) had the focus, handled as a dialog box does: Tab and
  // Shift+Tab move the focus along the tab order, round at either end, and
  // into an edit with its text selected; Enter presses the focused button,
  // else the default one; Escape the cancel one. True when the key was used;
  // otherwise it goes on to the focused control as usual.
  bool DialogKey(TDialogKey key, const IWindowBackend* focused) noexcept;

 protected:
  void VisibleChanged() override;

 private:
  void MoveTo(TPoint topLeft);
  Text caption_;
  std::function<void()> closedHook_;
  bool showing_ = false;
  bool shownOnce_ = false;
};

}  // namespace velmor::vcl
