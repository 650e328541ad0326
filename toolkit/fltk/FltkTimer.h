#pragma once
// A timer on FLTK's timeouts. The next tick is armed after the handler has
// returned, so a handler that blocks for longer than the interval is not
// followed by a burst of catch-up ticks (Windows' WM_TIMER behaves the same).
#include "toolkit/Backend.h"
#include "toolkit/Timer.h"

namespace velmor::vcl::fltk {

class FltkTimer final : public ITimerBackend {
 public:
  explicit FltkTimer(TTimer& timer) : timer_(timer) {}
  ~FltkTimer() override;
  FltkTimer(const FltkTimer&) = delete;
  FltkTimer& operator=(const FltkTimer&) = delete;

  void Start(int intervalMs) override;
  void Stop() override;

 private:
  static void Fire(void* self);
  void Arm();

  TTimer& timer_;
  double seconds_ = 0;
  bool running_ = false;
  bool armed_ = false;
};

}  // namespace velmor::vcl::fltk
