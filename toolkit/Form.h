#pragma once
// A top-level window without caption bar, frame or system menu: the user can
// neither move nor resize it. Its controls are members created in the
// derived class's constructor with Own<T>(name, parent).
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

  // --- Entry points for backends. None of them throws. ---
  // The system asks the window to close (Alt+F4, the taskbar, WM_CLOSE,
  // the X11 delete-window message).
  void CloseRequested() noexcept;
  // The platform gave the window a new client size (maximized, say).
  // `clientBounds` on the screen.
  void Resized(const TRect& clientBounds) noexcept;

 protected:
  void VisibleChanged() override;

 private:
  void MoveTo(TPoint topLeft);
  Text caption_;
  bool showing_ = false;
  bool shownOnce_ = false;
};

}  // namespace velmor::vcl
