#pragma once
// The toolkit's boundary between the platform's event dispatch and the
// program's event handlers: every entry point a backend calls runs its work
// through CallGuarded, so no exception reaches a window procedure or an FLTK
// callback. Where such an exception goes is the application object's
// business; it installs itself here, so the controls never need to know it.
#include <exception>
#include <stdexcept>

namespace velmor::vcl {

class IExceptionHandler {
 public:
  virtual void HandleException(const std::exception& e) noexcept = 0;

 protected:
  ~IExceptionHandler() = default;
};

// Installs `handler` (not owned); null removes it.
void SetExceptionHandler(IExceptionHandler* handler);
IExceptionHandler* InstalledExceptionHandler();

// Hands `e` to the installed handler. Before an application object exists
// there is nobody to show it to, and it is dropped.
void ReportException(const std::exception& e) noexcept;

// Runs `handler`, reporting any exception instead of letting it leave.
template <class F>
void CallGuarded(F&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    ReportException(e);
  } catch (...) {
    ReportException(std::runtime_error("Unknown exception"));
  }
}

}  // namespace velmor::vcl
