#pragma once

namespace velmor::vcl::win32 {

// Makes the process per-monitor DPI aware when the manifest has not already
// done so (a copy stripped of its manifest, a system that ignores it), with
// the newest call the system has: each is looked up at run time, so the one
// 32-bit executable still starts on Vista.
void EnsurePerMonitorDpiAwareness();

}  // namespace velmor::vcl::win32
