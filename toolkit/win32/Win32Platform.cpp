#include "toolkit/win32/Win32Platform.h"

#include <commctrl.h>

#include <algorithm>

#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Edit.h"
#include "toolkit/Form.h"
#include "toolkit/TextLayout.h"
#include "toolkit/win32/Dpi.h"
#include "toolkit/win32/NativeControl.h"
#include "toolkit/win32/PaintedWindow.h"
#include "toolkit/win32/TimerWindow.h"
#include "toolkit/win32/Wide.h"

namespace velmor::vcl::win32 {

namespace {
template <class F>
F Lookup(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

HWND HandleOf(IWindowBackend* backend) {
  auto* native = dynamic_cast<NativeWindow*>(backend);
  return native != nullptr ? native->Handle() : nullptr;
}
}  // namespace

Win32Platform::Win32Platform() {
  EnsurePerMonitorDpiAwareness();
  // Loads common controls 6 (the manifest's dependency), whose EDIT and
  // BUTTON follow the system's visual style.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&icc);
  // Asked about on every paint of a transparent label; it stays loaded for
  // the process's life (common controls 6 uses it too).
  uxtheme_ = ::LoadLibraryW(L"uxtheme.dll");
}

Win32Platform::~Win32Platform() = default;

std::unique_ptr<IWindowBackend> Win32Platform::CreateWindowBackend(TWinControl& control, IWindowBackend* parent) {
  const HWND parentHandle = HandleOf(parent);
  switch (control.Kind()) {
    case TWindowKind::Form:
    case TWindowKind::Panel:
      return std::make_unique<PaintedWindow>(*this, control, parentHandle);
    case TWindowKind::Edit:
    case TWindowKind::Button:
      return std::make_unique<NativeControl>(*this, control, parentHandle);
  }
  return nullptr;
}

std::unique_ptr<ITimerBackend> Win32Platform::CreateTimerBackend(TTimer& timer) {
  if (!timers_) timers_ = std::make_unique<TimerWindow>();
  return timers_->CreateTimer(timer);
}

void Win32Platform::RunMessageLoop() {
  terminated_ = false;
  MSG msg{};
  while (!terminated_) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (HandleDialogKey(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void Win32Platform::Terminate() {
  terminated_ = true;
  ::PostQuitMessage(0);
}

bool Win32Platform::HandleDialogKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam != VK_TAB && msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) return false;
  NativeWindow* top = NativeWindow::FromHandle(::GetAncestor(msg.hwnd, GA_ROOT));
  if (top == nullptr || !::IsWindowEnabled(top->Handle())) return false;

  bool handled = false;
  // Keys are handled outside any window procedure; the same boundary applies.
  CallGuarded([&] {
    const auto tabList = top->Control().TabList();
    const HWND focus = ::GetFocus();
    auto current = std::find_if(tabList.begin(), tabList.end(), [focus](TWinControl* c) {
      return c->Backend() != nullptr && HandleOf(c->Backend()) == focus;
    });
    if (msg.wParam == VK_TAB) {
      if (tabList.empty()) return;
      const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
      const auto n = static_cast<std::ptrdiff_t>(tabList.size());
      std::ptrdiff_t index = current == tabList.end() ? (back ? 0 : -1) : current - tabList.begin();
      index = ((back ? index - 1 : index + 1) % n + n) % n;
      TWinControl* next = tabList[static_cast<std::size_t>(index)];
      next->SetFocus();
      // Like a dialog box, entering an edit by Tab selects its text.
      if (dynamic_cast<TEdit*>(next) != nullptr) ::SendMessageW(HandleOf(next->Backend()), EM_SETSEL, 0, -1);
      handled = true;
      return;
    }
    // Enter presses the focused button, else the default one; Escape the
    // cancel one. Without such a button the key goes on to the control.
    TButton* target = nullptr;
    if (msg.wParam == VK_RETURN && current != tabList.end()) target = dynamic_cast<TButton*>(*current);
    for (TWinControl* c : tabList) {
      if (target != nullptr) break;
      auto* button = dynamic_cast<TButton*>(c);
      if (button == nullptr) continue;
      if ((msg.wParam == VK_RETURN && button->Default()) || (msg.wParam == VK_ESCAPE && button->Cancel())) {
        target = button;
      }
    }
    if (target != nullptr) {
      target->Pressed();
      handled = true;
    }
  });
  return handled;
}

void Win32Platform::ShowErrorBox(TextView caption, TextView message) {
  // Owned by the active window, which the box disables while it is open.
  HWND owner = ::GetActiveWindow();
  if (owner == nullptr) owner = ::GetForegroundWindow();
  if (owner != nullptr && NativeWindow::FromHandle(::GetAncestor(owner, GA_ROOT)) == nullptr) owner = nullptr;
  ::MessageBoxW(owner, Wide(message).c_str(), Wide(caption).c_str(), MB_ICONERROR | MB_OK);
}

void Win32Platform::Sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(std::max(milliseconds, 0))); }

TRect Win32Platform::WorkArea() {
  RECT r{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
    r = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }
  return {r.left, r.top, r.right, r.bottom};
}

TPoint Win32Platform::DesktopOrigin() {
  return {::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN)};
}

TWindowState Win32Platform::StartupWindowState() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  ::GetStartupInfoW(&si);
  if ((si.dwFlags & STARTF_USESHOWWINDOW) == 0) return TWindowState::wsNormal;
  switch (si.wShowWindow) {
    case SW_SHOWMAXIMIZED:
      return TWindowState::wsMaximized;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      return TWindowState::wsMinimized;
    default:
      return TWindowState::wsNormal;
  }
}

Text Win32Platform::ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return FromWide(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

Text Win32Platform::PathDelimiters() { return u"\\:"; }

bool Win32Platform::VisualStylesEnabled() {
  // Themed when the user has a visual style on and this application has not
  // opted out. The manifest's common controls 6 dependency makes the edits
  // and the button follow it, and so do the labels: transparent only then.
  // (Wine's themed controls report version 5.81, so the version of
  // comctl32.dll says nothing there.)
  using BoolFn = BOOL(WINAPI*)();
  const auto isAppThemed = Lookup<BoolFn>(uxtheme_, "IsAppThemed");
  const auto isThemeActive = Lookup<BoolFn>(uxtheme_, "IsThemeActive");
  return isAppThemed != nullptr && isThemeActive != nullptr && isAppThemed() && isThemeActive();
}

TSize Win32Platform::MeasureText(const TFont& font, TextView text) {
  ScopedGetDC screen(nullptr);
  ScopedSelectObject select(screen, fonts_.Get(font));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(screen, &tm);
  const auto lines = LayoutText(text, -1, [](TextView) { return 0; });
  TSize size{0, static_cast<int>(lines.size()) * tm.tmHeight};
  for (const Text& line : lines) {
    const std::wstring wide = Wide(line);
    SIZE extent{};
    ::GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &extent);
    size.cx = std::max(size.cx, static_cast<int>(extent.cx));
  }
  return size;
}

HBRUSH Win32Platform::Brush(COLORREF color) {
  auto found = brushes_.find(color);
  if (found == brushes_.end()) found = brushes_.emplace(color, ScopedGdiObj<HBRUSH>(::CreateSolidBrush(color))).first;
  return found->second.get();
}

}  // namespace velmor::vcl::win32

namespace velmor::vcl {

std::unique_ptr<IPlatform> CreateNativePlatform() { return std::make_unique<win32::Win32Platform>(); }

}  // namespace velmor::vcl
