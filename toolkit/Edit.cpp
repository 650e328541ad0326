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

}  // namespace velmor::vcl
