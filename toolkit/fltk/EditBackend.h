#pragma once
// An edit as FLTK's input field (the secret one with a password character).
#include "toolkit/Edit.h"
#include "toolkit/fltk/FltkWindow.h"

namespace velmor::vcl::fltk {

class EditBackend final : public FltkWindow {
 public:
  EditBackend(TEdit& edit, FltkWindow* parent);
  ~EditBackend() override;
  EditBackend(const EditBackend&) = delete;
  EditBackend& operator=(const EditBackend&) = delete;
  void SetText(TextView text) override;
  Text GetText() const override;
  Secret GetSecretText() const override;
  void SelectAll() override;
};

}  // namespace velmor::vcl::fltk
