/*
 * Tries the DPI-awareness calls from newest to oldest and stops at the first that succeeds. It
 * returns at once if the process already reports itself aware.
 */
#include "toolkit/win32/Dpi.h"

#include <windows.h>

namespace velmor::vcl::win32 {

namespace {
template <class F>
F Lookup(HMODULE module, const char* name) {
  // A missing module gives null, which each caller treats as the function being absent and moves
  // on to the next call.
  if (module == nullptr) return nullptr;
  // Through void*: GetProcAddress's FARPROC is not the function's real type.
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

using IsProcessDPIAwareFn = BOOL(WINAPI*)();
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);  // Windows 10 1607
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);         // Windows 8.1, shcore.dll
using SetProcessDPIAwareFn = BOOL(WINAPI*)();                    // Vista

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE and PROCESS_PER_MONITOR_DPI_AWARE:
// per-monitor version 1, as the manifest's "True/PM" asks.
const HANDLE kPerMonitorAwareContext = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;
}  // namespace

void EnsurePerMonitorDpiAwareness() {
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (auto isAware = Lookup<IsProcessDPIAwareFn>(user32, "IsProcessDPIAware"); isAware != nullptr && isAware()) {
    return;
  }
  if (auto setContext = Lookup<SetProcessDpiAwarenessContextFn>(user32, "SetProcessDpiAwarenessContext")) {
    if (setContext(kPerMonitorAwareContext)) return;
  }
  // shcore.dll is loaded only for this one call and freed once its result has been read, whether
  // or not the call worked.
  if (const HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
    const auto setAwareness = Lookup<SetProcessDpiAwarenessFn>(shcore, "SetProcessDpiAwareness");
    const bool done = setAwareness != nullptr && SUCCEEDED(setAwareness(kProcessPerMonitorDpiAware));
    ::FreeLibrary(shcore);
    if (done) return;
  }
  // The last fallback; its result is not checked because nothing follows it.
  if (auto setAware = Lookup<SetProcessDPIAwareFn>(user32, "SetProcessDPIAware")) setAware();
}

}  // namespace velmor::vcl::win32
