#pragma once
// A message-only window that owns the toolkit's timers: SetTimer on it, and
// each WM_TIMER goes to the timer whose id it carries. Windows folds timer
// messages that pile up into one, so a late timer ticks once.
#include <map>
#include <memory>

#include "toolkit/Backend.h"
#include "toolkit/win32/Window.h"

namespace velmor::vcl::win32 {

class TimerWindow : public Window {
 public:
  TimerWindow();
  std::unique_ptr<ITimerBackend> CreateTimer(TTimer& timer);

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  class Timer;
  std::map<UINT_PTR, Timer*> timers_;
  UINT_PTR nextId_ = 1;
};

}  // namespace velmor::vcl::win32
