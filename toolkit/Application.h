#pragma once
// The application object: owns the forms and data modules, runs the message
// loop, and is where every exception that escapes an event handler ends up.
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/Component.h"
#include "common/Text.h"
#include "toolkit/EventGuard.h"
#include "toolkit/Form.h"

namespace velmor::vcl {

// The executable's file name without its directory, cut before its first '.',
// every character after the first in lower case: C:\x\VelmorCheck.exe gives
// "Velmorcheck". `delimiters` are the characters that end a directory.
Text ApplicationTitle(TextView executablePath, TextView delimiters);

// The error box's text: the message with a '.' appended when its last
// character's code is above that of '.', so "abc" and "42" get one and "x.",
// "x!", "x)" and "x'" do not.
Text MessageWithFullStop(TextView message);

// The text of any exception: the general exception class's own UTF-16 message,
// what() read as UTF-8 otherwise.
Text ExceptionMessage(const std::exception& e);

class TApplication final : public IExceptionHandler {
 public:
  // Becomes the toolkit's exception handler (EventGuard.h).
  TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  ~TApplication();

  void Initialize();

  // The main form's own window owns the taskbar button (no hidden
  // application window), so the button shows the form's caption.
  bool MainFormOnTaskBar = false;

  // Derived from the executable's name by Initialize.
  const Text& Title() const { return title_; }
  void SetTitle(Text title) { title_ = std::move(title); }

  // Creates a T, stores it in `reference` and owns it. The first form created
  // becomes the main form; a form's OnCreate runs before this returns.
  // `reference` is set to null again when the application frees the object.
  template <class T>
  void CreateForm(T*& reference) {
    static_assert(std::is_base_of_v<TComponent, T>);
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    reference = raw;
    Adopt(std::move(owned), [&reference] { reference = nullptr; });
    if constexpr (std::is_base_of_v<TForm, T>) {
      if (mainForm_ == nullptr) {
        mainForm_ = raw;
        raw->SetClosedHook([this] { Terminate(); });
      }
      raw->DoCreate();
    }
  }

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form (maximized or minimized when the process was started
  // so) and dispatches events until it closes. Returns at once without one.
  void Run();
  // Ends the message loop; the main form's Close calls it.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Frees every owned form and data module, last created first.
  void DestroyComponents();

  // The application-level handler: a modal error box with the exception's
  // message (full-stop rule) and the title as caption. The program goes on.
  void HandleException(const std::exception& e) noexcept override;

 private:
  struct Owned {
    std::unique_ptr<TComponent> object;
    std::function<void()> clearReference;
  };
  void Adopt(std::unique_ptr<TComponent> object, std::function<void()> clearReference);

  Text title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::vector<Owned> owned_;
};

extern TApplication Application;

// Blocks the GUI thread for `milliseconds`; the window takes no input and is
// not repainted meanwhile.
void Sleep(int milliseconds);

}  // namespace velmor::vcl
