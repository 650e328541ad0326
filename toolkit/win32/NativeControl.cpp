/*
 * Creates a system EDIT or BUTTON child window for a TEdit or TButton. It links the window back to
 * this backend through a window property, so FromHandle can find the backend from a bare HWND. The
 * font and password character are applied at creation and again on each Invalidate.
 */
#include "toolkit/win32/NativeControl.h"

#include <stdexcept>
#include <vector>

#include "toolkit/Button.h"
#include "toolkit/Edit.h"
#include "toolkit/win32/Wide.h"
#include "toolkit/win32/Win32Platform.h"

namespace velmor::vcl::win32 {

namespace {
// The backend object of one of our EDIT or BUTTON windows, kept as a window
// property since their window procedures are the system's.
constexpr wchar_t kOwnerProperty[] = L"VelmorCheck.NativeControl";
}  // namespace

NativeControl::NativeControl(Win32Platform& platform, TWinControl& control, HWND parent)
    : platform_(platform), control_(control) {
  const TRect& b = control.BoundsRect();
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  // Starts as an edit; the button branch switches the class, and any other kind of control is
  // rejected below.
  const wchar_t* className = L"EDIT";
  if (control.Visible()) style |= WS_VISIBLE;
  if (control.TabStop()) style |= WS_TABSTOP;
  if (const auto* edit = dynamic_cast<const TEdit*>(&control)) {
    style |= ES_LEFT | ES_AUTOHSCROLL;
    exStyle |= WS_EX_CLIENTEDGE;
    if (edit->PasswordChar() != 0) style |= ES_PASSWORD;
  } else if (const auto* button = dynamic_cast<const TButton*>(&control)) {
    className = L"BUTTON";
    style |= static_cast<DWORD>(button->Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  } else {
    // Thrown before any window exists, so nothing is left behind.
    throw std::logic_error("a native control is an edit or a button");
  }
  const std::wstring text = Wide(control.GetText());
  hwnd_ = ::CreateWindowExW(exStyle, className, text.c_str(), style, b.Left, b.Top, b.Width(), b.Height(), parent,
                            nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr) throw std::runtime_error("CreateWindowExW failed for an edit or button");
  ::SetPropW(hwnd_, kOwnerProperty, this);
  ApplyLook();
}

NativeControl::~NativeControl() {
  // The parent may already have taken the window with it.
  if (::IsWindow(hwnd_)) {
    ::RemovePropW(hwnd_, kOwnerProperty);
    ::DestroyWindow(hwnd_);
  }
}

NativeControl* NativeControl::FromHandle(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  return static_cast<NativeControl*>(::GetPropW(hwnd, kOwnerProperty));
}

void NativeControl::ApplyLook() {
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(platform_.Fonts().Get(control_.Font())), TRUE);
  if (const auto* edit = dynamic_cast<const TEdit*>(&control_); edit != nullptr && edit->PasswordChar() != 0) {
    // Common controls 6 would show its own black circle otherwise.
    ::SendMessageW(hwnd_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(edit->PasswordChar()), 0);
  }
}

void NativeControl::SetBounds(const TRect& bounds) {
  ::SetWindowPos(hwnd_, nullptr, bounds.Left, bounds.Top, bounds.Width(), bounds.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeControl::SetVisible(bool visible) {
  // Before hiding, the focus moves to the top-level window so keys do not keep going to a hidden
  // edit.
  if (!visible && ::GetFocus() == hwnd_) ::SetFocus(::GetAncestor(hwnd_, GA_ROOT));
  ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void NativeControl::SetText(TextView text) { ::SetWindowTextW(hwnd_, Wide(text).c_str()); }

Text NativeControl::GetText() const {
  const int length = ::GetWindowTextLengthW(hwnd_);
  // One extra slot holds the terminator; the count actually copied sets the result's length, and a
  // failed read of 0 gives empty text.
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(hwnd_, buffer.data(), length + 1);
  return FromWide(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

Secret NativeControl::GetSecretText() const {
  // Read into a buffer of our own, which is wiped before it goes.
  const int length = ::GetWindowTextLengthW(hwnd_);
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(hwnd_, buffer.data(), length + 1);
  // The wchar_t units are viewed as char16_t, both being UTF-16 code units on Windows.
  Secret secret(TextView(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(copied > 0 ? copied : 0)));
  // Wiped after the Secret is built, so this buffer's copy does not outlive the call.
  WipeMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
  return secret;
}

void NativeControl::SetFocus() { ::SetFocus(hwnd_); }

void NativeControl::SelectAll() {
  // EM_SETSEL with 0 and -1 selects the whole text; buttons are left untouched.
  if (control_.Kind() == TWindowKind::Edit) ::SendMessageW(hwnd_, EM_SETSEL, 0, -1);
}

void NativeControl::Invalidate() {
  // Font, colour or password character may have changed.
  ApplyLook();
  ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void NativeControl::RepaintNow() {
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ::GdiFlush();
}

// A child control has no window state of its own; it is shown and hidden through SetVisible.
void NativeControl::ShowWindow(TWindowState) {}

}  // namespace velmor::vcl::win32
