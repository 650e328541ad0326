#include "toolkit/win32/Window.h"

#include <stdexcept>

#include "toolkit/EventGuard.h"

namespace velmor::vcl::win32 {

namespace {
constexpr wchar_t kClassName[] = L"VelmorCheckWindow";
}

ATOM Window::RegisterOnce() {
  static const ATOM atom = [] {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Anchored controls move when the window grows: paint it all again.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StaticWndProc;
    wc.hInstance = instance;
    // The taskbar button and the task switcher show the executable's icon;
    // an executable without one gets the system's.
    wc.hIcon = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                               ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    // No class cursor: WM_SETCURSOR picks it by what lies under the pointer.
    wc.hCursor = nullptr;
    // No background brush: every paint fills the whole client area.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kClassName;
    const ATOM registered = ::RegisterClassExW(&wc);
    if (registered == 0) throw std::runtime_error("RegisterClassExW failed");
    return registered;
  }();
  return atom;
}

Window::~Window() {
  if (hwnd_ == nullptr) return;
  // Messages sent while the window goes (WM_DESTROY, focus changes) must not
  // reach an object that is half destroyed.
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  ::DestroyWindow(hwnd_);
}

Window* Window::FromHandle(HWND hwnd) {
  if (hwnd == nullptr || ::GetClassLongPtrW(hwnd, GCW_ATOM) != RegisterOnce()) return nullptr;
  return reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Window::Create(DWORD exStyle, DWORD style, const wchar_t* title, int x, int y, int width, int height,
                    HWND parent) {
  const ATOM atom = RegisterOnce();
  ::CreateWindowExW(exStyle, MAKEINTATOM(atom), title, style, x, y, width, height, parent, nullptr,
                    ::GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) throw std::runtime_error("CreateWindowExW failed");
}

LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // The boundary between the system's dispatch and our code: an exception
  // must not unwind through the system's frames (undefined behaviour, and
  // on 64-bit Windows silently swallowed); it goes to the application's
  // handler, and the message gets its default treatment.
  LRESULT result = 0;
  bool handled = false;
  CallGuarded([&] {
    result = self->OnMessage(message, wParam, lParam);
    handled = true;
  });
  return handled ? result : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace velmor::vcl::win32
