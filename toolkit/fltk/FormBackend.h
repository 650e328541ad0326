#pragma once
// A form as a borderless, double-buffered FLTK window.
#include <FL/Fl_Window.H>

#include "toolkit/Form.h"
#include "toolkit/fltk/FltkWindow.h"

namespace velmor::vcl::fltk {

// A key pressed in `window`: Tab, Shift+Tab, Enter and Escape in one of our
// forms go to the form (TForm::DialogKey) before any widget sees them, as
// Windows' message loop hands them over. True when the form used the key.
bool DialogKeyEvent(Fl_Window* window);

class FormBackend final : public FltkWindow {
 public:
  explicit FormBackend(TForm& form);

  TPoint Origin() const override { return {}; }
  Fl_Group* Group() override;

  void SetBounds(const TRect& bounds) override;
  void SetText(TextView text) override;
  Text GetText() const override;
  void ShowWindow(TWindowState state) override;

 private:
  Text caption_;
};

}  // namespace velmor::vcl::fltk
