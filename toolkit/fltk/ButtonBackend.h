#pragma once
// A push button as FLTK's button.
#include "toolkit/Button.h"
#include "toolkit/fltk/FltkWindow.h"

namespace velmor::vcl::fltk {

class ButtonBackend final : public FltkWindow {
 public:
  ButtonBackend(TButton& button, FltkWindow* parent);
};

}  // namespace velmor::vcl::fltk
