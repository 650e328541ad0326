#pragma once
// Base of everything that has an owner: the application object's forms and
// data modules, a form's controls, a data module's connections. Shared by the
// window toolkit and the database client, which know nothing of each other.
// Destroyed through its owner, never copied. A component may own further
// components (a form
// owns its controls and timer); they are freed with it, last created first.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/Text.h"

namespace velmor {

class TComponent;

// Every event handler takes the component that raised the event.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TComponent {
 public:
  TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent() { DestroyComponents(); }

  const Text& Name() const { return name_; }
  void SetName(Text name) { name_ = std::move(name); }

  // Creates a component owned by this one: T(args...), named `name`.
  template <class T, class... Args>
  T* Own(Text name, Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    raw->SetName(std::move(name));
    components_.push_back(std::move(owned));
    return raw;
  }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)).get(); }

 protected:
  // Frees the owned components now, last created first. A derived class whose
  // components depend on it (a form and its controls) calls this from its own
  // destructor, while it is still whole.
  void DestroyComponents() {
    while (!components_.empty()) components_.pop_back();
  }

 private:
  Text name_;
  std::vector<std::unique_ptr<TComponent>> components_;
};

// A non-visual container of components, created by the application object.
class TDataModule : public TComponent {};

}  // namespace velmor
