#pragma once
// Ctrl+C and SIGTERM (on Windows Ctrl+C, Ctrl+Break and the console being
// closed) end a run of attempts early, as they end ping: the handler only
// notes the request, and the run prints what it has so far.
#include <chrono>

namespace velmor::cli {

// From here on an interrupt is noted instead of ending the process.
void CatchInterrupts();
bool Interrupted();
// Tells a console being closed that the report is out (Windows waits for it).
void ReportDone();

// Waits `time`, or less when an interrupt comes: false when it came.
bool WaitUnlessInterrupted(std::chrono::milliseconds time);

}  // namespace velmor::cli
