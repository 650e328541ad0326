/*
 * Each Timer enters itself in its owner's id map when it is built and leaves it when destroyed, so
 * the map holds only live timers. Ids come from a counter starting at 1. Start arms the system
 * timer under that id, and OnMessage finds the Timer by the WM_TIMER's id and calls its TTimer's
 * Tick.
 */
#include "toolkit/win32/TimerWindow.h"

#include <stdexcept>

#include "toolkit/Timer.h"

namespace velmor::vcl::win32 {

class TimerWindow::Timer : public ITimerBackend {
 public:
  Timer(TimerWindow& owner, TTimer& timer, UINT_PTR id) : owner_(owner), timer_(timer), id_(id) {
    owner_.timers_[id_] = this;
  }
  ~Timer() override {
    // Killed before the id leaves the map, so the system timer stops posting for an id nobody
    // owns.
    Stop();
    owner_.timers_.erase(id_);
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void Start(int intervalMs) override {
    // SetTimer with an id already in use replaces that timer, so a second Start restarts the wait,
    // e.g. a full 500 ms from now.
    if (::SetTimer(owner_.Handle(), id_, static_cast<UINT>(intervalMs), nullptr) == 0) {
      throw std::runtime_error("SetTimer failed");
    }
  }
  void Stop() override { ::KillTimer(owner_.Handle(), id_); }
  void Tick() { timer_.Tick(); }

 private:
  TimerWindow& owner_;
  TTimer& timer_;
  UINT_PTR id_;
};

TimerWindow::TimerWindow() { Create(0, 0, L"", 0, 0, 0, 0, HWND_MESSAGE); }

std::unique_ptr<ITimerBackend> TimerWindow::CreateTimer(TTimer& timer) {
  return std::make_unique<Timer>(*this, timer, nextId_++);
}

LRESULT TimerWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    // A WM_TIMER already queued when its timer went is dropped.
    auto found = timers_.find(static_cast<UINT_PTR>(wParam));
    if (found != timers_.end()) found->second->Tick();
    return 0;
  }
  return Window::OnMessage(message, wParam, lParam);
}

}  // namespace velmor::vcl::win32
