#include "toolkit/Timer.h"

#include "toolkit/EventGuard.h"

namespace velmor::vcl {

TTimer::~TTimer() {
  if (running_) backend_->Stop();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(int milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void TTimer::Update() {
  if (running_) {
    backend_->Stop();
    running_ = false;
  }
  if (!enabled_ || interval_ <= 0 || !OnTimer) return;
  if (!backend_) backend_ = Platform().CreateTimerBackend(*this);
  backend_->Start(interval_);
  running_ = true;
}

void TTimer::Tick() noexcept {
  // A tick already on its way when the timer was switched off is dropped.
  if (!running_) return;
  CallGuarded([this] {
    if (OnTimer) OnTimer(this);
  });
}

}  // namespace velmor::vcl
