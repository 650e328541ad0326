#include "toolkit/EventGuard.h"

namespace velmor::vcl {

namespace {
// A plain pointer, set before main by the application object's constructor:
// constant-initialized, so it is null before any constructor runs.
IExceptionHandler* g_handler = nullptr;
}  // namespace

void SetExceptionHandler(IExceptionHandler* handler) { g_handler = handler; }

IExceptionHandler* InstalledExceptionHandler() { return g_handler; }

void ReportException(const std::exception& e) noexcept {
  if (g_handler != nullptr) g_handler->HandleException(e);
}

}  // namespace velmor::vcl
