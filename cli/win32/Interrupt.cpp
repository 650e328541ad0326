#include "cli/Interrupt.h"

#include <windows.h>

#include <algorithm>

namespace velmor::cli {

namespace {

volatile LONG gInterrupted = 0;
volatile LONG gReported = 0;

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI NoteInterrupt(DWORD event) {
  InterlockedExchange(&gInterrupted, 1);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: give the report a moment (the
    // system allows 5 s).
    for (int i = 0; i < 150 && InterlockedCompareExchange(&gReported, 0, 0) == 0; ++i) Sleep(20);
  }
  return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(NoteInterrupt, TRUE); }

bool Interrupted() { return InterlockedCompareExchange(&gInterrupted, 0, 0) != 0; }

void ReportDone() { InterlockedExchange(&gReported, 1); }

bool WaitUnlessInterrupted(std::chrono::milliseconds time) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(time.count());
  while (!Interrupted()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return true;
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)));
  }
  return false;
}

}  // namespace velmor::cli
