/*
 * Holds the global application object: it owns components in creation order and frees them in
 * reverse, shows the main form and runs the platform's loop, and turns exceptions that reach it
 * into error boxes titled from the executable's name.
 */
#include "toolkit/Application.h"

#include "common/Exception.h"
#include "toolkit/Backend.h"

namespace velmor::vcl {

TApplication Application;

Text ApplicationTitle(TextView executablePath, TextView delimiters) {
  const std::size_t slash = executablePath.find_last_of(delimiters);
  TextView name = slash == TextView::npos ? executablePath : executablePath.substr(slash + 1);
  name = name.substr(0, name.find(u'.'));
  // A name starting with '.', such as ".cfg", leaves nothing and gives an empty title.
  if (name.empty()) return {};
  // The first character stays as it is; a surrogate pair counts as one.
  std::size_t first = 1;
  // A high surrogate followed by a low one stays whole, so lowering never splits the pair.
  if (name.size() >= 2 && name[0] >= 0xD800 && name[0] <= 0xDBFF && name[1] >= 0xDC00 && name[1] <= 0xDFFF) first = 2;
  return Text(name.substr(0, first)) + LowerCase(name.substr(first));
}

Text MessageWithFullStop(TextView message) {
  Text text(message);
  if (!text.empty() && text.back() > u'.') text += u'.';
  return text;
}

Text ExceptionMessage(const std::exception& e) {
  if (const auto* own = dynamic_cast<const velmor::Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

TApplication::TApplication() { SetExceptionHandler(this); }

TApplication::~TApplication() {
  DestroyComponents();
  // Cleared only if still installed, so a handler installed later is left in place.
  if (InstalledExceptionHandler() == this) SetExceptionHandler(nullptr);
}

void TApplication::Initialize() {
  terminated_ = false;
  title_ = ApplicationTitle(Platform().ExecutablePath(), Platform().PathDelimiters());
}

void TApplication::Adopt(std::unique_ptr<TComponent> object, std::function<void()> clearReference) {
  owned_.push_back(Owned{std::move(object), std::move(clearReference)});
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  mainForm_->ShowForm(Platform().StartupWindowState());
  // A Terminate already called while the form was being shown skips the loop.
  if (!terminated_) Platform().RunMessageLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  Platform().Terminate();
}

void TApplication::DestroyComponents() {
  while (!owned_.empty()) {
    Owned last = std::move(owned_.back());
    owned_.pop_back();
    // Cleared before the reset so mainForm_ never points at a freed form; the reference is nulled
    // only after the object is gone.
    if (last.object.get() == mainForm_) mainForm_ = nullptr;
    last.object.reset();
    if (last.clearReference) last.clearReference();
  }
}

void TApplication::HandleException(const std::exception& e) noexcept {
  try {
    Platform().ShowErrorBox(title_, MessageWithFullStop(ExceptionMessage(e)));
  } catch (...) {
    // Nothing is left to report a failure of the report itself to.
  }
}

void Sleep(int milliseconds) { Platform().Sleep(milliseconds); }

}  // namespace velmor::vcl
