#pragma once
// Base of everything the application object or a form owns: destroyed through
// its owner, never copied.
namespace velmor::vcl {

class TComponent {
 public:
  TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent() = default;
};

// A non-visual container of components, created by the application object.
class TDataModule : public TComponent {};

}  // namespace velmor::vcl
