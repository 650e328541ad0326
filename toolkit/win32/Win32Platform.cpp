#include "toolkit/win32/Win32Platform.h"

#include <commctrl.h>

#include <algorithm>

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
  TDialogKey key{};
  switch (msg.wParam) {
    case VK_TAB:
      key = (::GetKeyState(VK_SHIFT) & 0x8000) != 0 ? TDialogKey::ShiftTab : TDialogKey::Tab;
      break;
    case VK_RETURN:
      key = TDialogKey::Enter;
      break;
    case VK_ESCAPE:
      key = TDialogKey::Escape;
      break;
    default:
      return false;
  }
  // Only our forms' windows; a disabled one has a modal box over it.
  NativeWindow* top = NativeWindow::FromHandle(::GetAncestor(msg.hwnd, GA_ROOT));
  if (top == nullptr || !::IsWindowEnabled(top->Handle()) || top->Control().Kind() != TWindowKind::Form) return false;
  return static_cast<TForm&>(top->Control()).DialogKey(key, NativeWindow::FromHandle(::GetFocus()));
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
