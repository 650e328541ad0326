/*
 * Drives a TTimer from FLTK timeouts, keeping at most one timeout pending: Fire clears armed_,
 * calls Tick, then re-arms while the timer still runs.
 */
#include "toolkit/fltk/FltkTimer.h"

#include <FL/Fl.H>

namespace velmor::vcl::fltk {

FltkTimer::~FltkTimer() { Stop(); }

void FltkTimer::Start(int intervalMs) {
  Stop();
  seconds_ = intervalMs / 1000.0;
  running_ = true;
  Arm();
}

void FltkTimer::Stop() {
  Fl::remove_timeout(&FltkTimer::Fire, this);
  running_ = false;
  armed_ = false;
}

void FltkTimer::Arm() {
  if (!running_ || armed_) return;
  Fl::add_timeout(seconds_, &FltkTimer::Fire, this);
  armed_ = true;
}

void FltkTimer::Fire(void* self) {
  auto* timer = static_cast<FltkTimer*>(self);
  timer->armed_ = false;
  timer->timer_.Tick();  // may stop or restart this timer
  // Does nothing if Tick called Stop (running_ is false) or Start (already armed again), so no
  // second timeout is queued.
  timer->Arm();
}

}  // namespace velmor::vcl::fltk
