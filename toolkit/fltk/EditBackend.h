#pragma once
// An edit as FLTK's input field (the secret one with a password character).
#include "toolkit/Edit.h"
#include "toolkit/fltk/FltkWindow.h"

namespace velmor::vcl::fltk {

class EditBackend final : public FltkWindow {
 public:
  EditBackend(TEdit& edit, FltkWindow* parent);
  void SetText(TextView text) override;
  Text GetText() const override;
  void SelectAll() override;
};

}  // namespace velmor::vcl::fltk
