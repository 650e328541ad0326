#pragma once
// A form as a borderless, double-buffered FLTK window.
#include "toolkit/Form.h"
#include "toolkit/fltk/FltkWindow.h"

namespace velmor::vcl::fltk {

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
