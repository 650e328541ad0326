#pragma once
// Raises OnTimer every Interval milliseconds while Enabled, on the GUI thread.
#include <memory>

#include "toolkit/Backend.h"
#include "common/Component.h"

namespace velmor::vcl {

class TTimer : public TComponent {
 public:
  TTimer() = default;
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);

  // Assign before enabling; a timer without a handler does not run.
  TNotifyEvent OnTimer;

  // Backend entry point: one interval has passed. Never throws.
  void Tick() noexcept;

 private:
  void Update();

  bool enabled_ = true;
  int interval_ = 1000;
  bool running_ = false;
  std::unique_ptr<ITimerBackend> backend_;
};

}  // namespace velmor::vcl
