/*
 * Decides which dialog keys press the button, and runs a backend press through the exception guard
 * so Click never throws outward.
 */
#include "toolkit/Button.h"

#include "toolkit/EventGuard.h"

namespace velmor::vcl {

TButton::TButton(TWinControl& parent) : TWinControl(&parent) { SetTabStop(true); }

bool TButton::PressedByKey(TDialogKey key, bool focused) const {
  if (key == TDialogKey::Enter) return focused || default_;
  return key == TDialogKey::Escape && cancel_;
}

void TButton::Pressed() noexcept {
  CallGuarded([this] { Click(); });
}

}  // namespace velmor::vcl
