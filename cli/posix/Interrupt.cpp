#include "cli/Interrupt.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace velmor::cli {

namespace {

// Lock-free, so the handler may set it (it does nothing else).
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void NoteInterrupt(int) { gInterrupted.store(true); }

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleep or read in progress returns at once; the socket
  // layer retries its own interrupted calls within their limits.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return gInterrupted.load(); }

void ReportDone() {}

bool WaitUnlessInterrupted(std::chrono::milliseconds time) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + time;
  // Short slices: the handler cannot wake a sleeper on another thread.
  while (!Interrupted()) {
    const Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(20)));
  }
  return false;
}

}  // namespace velmor::cli
