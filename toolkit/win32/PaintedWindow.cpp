#include "toolkit/win32/PaintedWindow.h"

#include <windowsx.h>

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/win32/GdiCanvas.h"
#include "toolkit/win32/Wide.h"
#include "toolkit/win32/Win32Platform.h"

namespace velmor::vcl::win32 {

namespace {
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

Text InitialText(const TWinControl& control) {
  if (const auto* form = dynamic_cast<const TForm*>(&control)) return form->Caption();
  return control.GetText();
}
}  // namespace

PaintedWindow::PaintedWindow(Win32Platform& platform, TWinControl& control, HWND parent)
    : platform_(platform), control_(control) {
  const TRect& b = control.BoundsRect();
  const std::wstring title = Wide(InitialText(control));
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  if (IsForm()) {
    // Borderless: no caption bar, frame or system menu, so the user can
    // neither move nor resize it. WS_EX_APPWINDOW gives it the taskbar
    // button with its caption; the minimize box lets that button minimize
    // and restore it, and adds nothing to the window itself.
    style |= WS_POPUP | WS_MINIMIZEBOX;
    exStyle |= WS_EX_APPWINDOW;
  } else {
    // Tab moves through a panel's edits and buttons as through the form's.
    style |= WS_CHILD;
    exStyle |= WS_EX_CONTROLPARENT;
    if (control.Visible()) style |= WS_VISIBLE;
  }
  Create(exStyle, style, title.c_str(), b.Left, b.Top, b.Width(), b.Height(), parent);
  created_ = true;
}

bool PaintedWindow::IsForm() const { return control_.Kind() == TWindowKind::Form; }

void PaintedWindow::SetBounds(const TRect& bounds) {
  ::SetWindowPos(Handle(), nullptr, bounds.Left, bounds.Top, bounds.Width(), bounds.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void PaintedWindow::SetVisible(bool visible) {
  if (!visible) {
    // Keys would go to a hidden window otherwise; the form keeps them.
    const HWND focus = ::GetFocus();
    if (focus != nullptr && (focus == Handle() || ::IsChild(Handle(), focus)) && !IsForm()) {
      ::SetFocus(::GetAncestor(Handle(), GA_ROOT));
    }
  }
  ::ShowWindow(Handle(), visible ? (IsForm() ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
}

void PaintedWindow::SetText(TextView text) { ::SetWindowTextW(Handle(), Wide(text).c_str()); }

Text PaintedWindow::GetText() const {
  const int length = ::GetWindowTextLengthW(Handle());
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(Handle(), buffer.data(), length + 1);
  return FromWide(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void PaintedWindow::SetFocus() { ::SetFocus(Handle()); }

void PaintedWindow::Invalidate() { ::InvalidateRect(Handle(), nullptr, FALSE); }

void PaintedWindow::RepaintNow() {
  ::RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ::GdiFlush();
  // Wine copies a window's painted pixels to the X server when the thread
  // waits for messages, and otherwise only when its last copy is older than
  // 50 ms. A wait of no time is such a moment, so a copy made just before
  // cannot hold this paint back while the caller blocks. On Windows it
  // returns at once and changes nothing: the message loop uses GetMessage.
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

void PaintedWindow::ShowWindow(TWindowState state) {
  int show = SW_SHOWNORMAL;
  if (state == TWindowState::wsMaximized) show = SW_SHOWMAXIMIZED;
  if (state == TWindowState::wsMinimized) show = SW_SHOWMINIMIZED;
  ::ShowWindow(Handle(), show);
  // The first picture is drawn now, with whatever OnShow made visible.
  ::UpdateWindow(Handle());
}

void PaintedWindow::Paint() {
  ScopedPaint paint(Handle());
  RECT client{};
  ::GetClientRect(Handle(), &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  // Drawn off-screen in full, then shown in one piece: the gradient, shapes
  // and labels overlap, and painting them straight onto the screen flickers.
  ScopedCompatibleDC memory(paint);
  ScopedGdiObj<HBITMAP> bitmap(::CreateCompatibleBitmap(paint, client.right, client.bottom));
  ScopedSelectObject select(memory, bitmap);
  {
    GdiCanvas canvas(memory, platform_.Fonts());
    control_.PaintWindow(canvas);
  }
  const RECT& area = paint.Area();
  ::BitBlt(paint, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left, area.top,
           SRCCOPY);
}

bool PaintedWindow::SetCursorFor(WPARAM wParam, LPARAM lParam) {
  // Only for the pointer over this window's own client area: an edit sets
  // its own I-beam, and the system its sizing arrows.
  if (reinterpret_cast<HWND>(wParam) != Handle() || LOWORD(lParam) != HTCLIENT) return false;
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  const bool hand = control_.CursorAt({p.x, p.y}) == TCursor::crHandPoint;
  ::SetCursor(::LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
  return true;
}

void PaintedWindow::FocusFirst() {
  const auto tabList = control_.TabList();
  if (!tabList.empty()) {
    tabList.front()->SetFocus();
  } else {
    ::SetFocus(Handle());
  }
}

void PaintedWindow::Activated(WPARAM wParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    const HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(Handle(), focus)) savedFocus_ = focus;
    return;
  }
  if (HIWORD(wParam) != 0) return;  // activated while minimized
  // Back to the control that had the focus, or the first in tab order, as a
  // dialog box does.
  if (savedFocus_ != nullptr && ::IsWindow(savedFocus_) && ::IsWindowVisible(savedFocus_) &&
      ::IsChild(Handle(), savedFocus_)) {
    ::SetFocus(savedFocus_);
  } else {
    FocusFirst();
  }
}

LRESULT PaintedWindow::ControlColor(HDC hdc, HWND child, bool button) {
  NativeWindow* native = NativeWindow::FromHandle(child);
  if (native == nullptr) return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
  // A button asks for what lies around its rounded corners: this window's
  // own colour. An edit asks for its own.
  const TColor back = button ? control_.Color() : native->Control().Color();
  ::SetTextColor(hdc, ColorRef(native->Control().Font().Color));
  ::SetBkColor(hdc, ColorRef(back));
  return reinterpret_cast<LRESULT>(platform_.Brush(ColorRef(back)));
}

LRESULT PaintedWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_SETCURSOR:
      if (SetCursorFor(wParam, lParam)) return TRUE;
      break;
    case WM_LBUTTONDOWN:
      ::SetCapture(Handle());
      control_.MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (::GetCapture() == Handle()) ::ReleaseCapture();
      control_.MouseUp({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        if (NativeWindow* native = NativeWindow::FromHandle(reinterpret_cast<HWND>(lParam))) {
          if (auto* button = dynamic_cast<TButton*>(&native->Control())) button->Pressed();
        }
        return 0;
      }
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return ControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), false);
    case WM_CTLCOLORBTN:
      return ControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), true);
    default:
      break;
  }
  if (IsForm()) {
    switch (message) {
      case WM_CLOSE:
        // Alt+F4, the taskbar's close command, WM_CLOSE from anywhere: the
        // core decides; the window itself goes when the application ends.
        static_cast<TForm&>(control_).CloseRequested();
        return 0;
      case WM_SIZE:
        if (created_ && wParam != SIZE_MINIMIZED) {
          RECT r{};
          ::GetWindowRect(Handle(), &r);
          static_cast<TForm&>(control_).Resized({r.left, r.top, r.right, r.bottom});
        }
        return 0;
      case WM_ACTIVATE:
        Activated(wParam);
        return 0;
      case WM_SYSCOMMAND:
        // Not movable, not resizable, and maximized only when started so.
        switch (wParam & 0xFFF0) {
          case SC_MOVE:
          case SC_SIZE:
          case SC_MAXIMIZE:
            return 0;
          default:
            break;
        }
        break;
      case WM_DPICHANGED:
        // Laid out in pixels and not scaled: keep the size on a monitor of
        // another DPI rather than take the system's suggested rectangle.
        return 0;
      default:
        break;
    }
  }
  return Window::OnMessage(message, wParam, lParam);
}

}  // namespace velmor::vcl::win32
