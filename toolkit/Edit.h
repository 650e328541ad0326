#pragma once
// A one-line edit: a real edit window of the platform.
#include "toolkit/WinControl.h"

namespace velmor::vcl {

class TEdit : public TWinControl {
 public:
  explicit TEdit(TWinControl& parent);
  TWindowKind Kind() const override { return TWindowKind::Edit; }

  // The text as typed; read from the real window once it exists.
  Text GetText() const override;
  // The same text as a secret, for a password edit: never a plain copy.
  Secret GetSecretText() const;

  // Shown in place of every character; 0 shows the text itself.
  char16_t PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char16_t c) { passwordChar_ = c; }

  // Entered by Tab, an edit selects its whole text, as in a dialog box.
  void TabbedInto() override;

 private:
  char16_t passwordChar_ = 0;
};

}  // namespace velmor::vcl
