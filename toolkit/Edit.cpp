#include "toolkit/Edit.h"

namespace velmor::vcl {

TEdit::TEdit(TWinControl& parent) : TWinControl(&parent) {
  SetTabStop(true);
  SetColor(clWindow);
}

void TEdit::TabbedInto() {
  SetFocus();
  if (Backend() != nullptr) Backend()->SelectAll();
}

Text TEdit::GetText() const { return Backend() != nullptr ? Backend()->GetText() : TWinControl::GetText(); }

Secret TEdit::GetSecretText() const {
  if (Backend() != nullptr) return Backend()->GetSecretText();
  // Before its window exists an edit holds only what the program set.
  return Secret(TWinControl::GetText());
}

}  // namespace velmor::vcl
