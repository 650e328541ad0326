#include "toolkit/Button.h"

#include "toolkit/Application.h"

namespace velmor::vcl {

TButton::TButton(TWinControl& parent) : TWinControl(&parent) { SetTabStop(true); }

void TButton::Pressed() noexcept {
  CallGuarded([this] { Click(); });
}

}  // namespace velmor::vcl
