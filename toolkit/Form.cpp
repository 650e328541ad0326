#include "toolkit/Form.h"

#include <algorithm>

#include "toolkit/EventGuard.h"

namespace velmor::vcl {

TPoint CenteredPosition(const TRect& workArea, TPoint desktopOrigin, TSize size) {
  // Integer division truncates towards zero, also when the form is larger
  // than the work area.
  TPoint p{workArea.Left + (workArea.Width() - size.cx) / 2, workArea.Top + (workArea.Height() - size.cy) / 2};
  if (p.X < desktopOrigin.X) p.X = desktopOrigin.X;
  if (p.Y < desktopOrigin.Y) p.Y = desktopOrigin.Y;
  return p;
}

TForm::TForm() : TWinControl(nullptr) { SetVisible(false); }

TForm::~TForm() {
  // The controls go while the form they sit on is still whole.
  DestroyComponents();
  DestroyHandles();
}

void TForm::SetCaption(TextView caption) {
  caption_ = Text(caption);
  if (Backend() != nullptr) Backend()->SetText(caption_);
}

void TForm::SetClientSize(int width, int height) {
  const int dx = width - Width();
  const int dy = height - Height();
  SetBounds(Left(), Top(), width, height);
  for (TControl* child : Controls()) child->ApplyAnchors(dx, dy);
}

void TForm::DoCreate() {
  CallGuarded([this] {
    if (OnCreate) OnCreate(this);
  });
}

void TForm::ShowForm(TWindowState state) {
  if (showing_) return;
  const bool first = !shownOnce_;
  if (first) {
    CreateHandles(nullptr);
    const TRect workArea = Platform().WorkArea();
    MoveTo(CenteredPosition(workArea, Platform().DesktopOrigin(), {Width(), Height()}));
  }
  // Before the window appears, so what the handler shows is in its first picture.
  CallGuarded([this] {
    if (OnShow) OnShow(this);
  });
  showing_ = true;
  SetVisible(true);
  if (first) {
    shownOnce_ = true;
    Backend()->ShowWindow(state);
  }
  const auto tabList = TabList();
  if (!tabList.empty()) tabList.front()->SetFocus();
}

void TForm::Close() {
  showing_ = false;
  SetVisible(false);
  if (closedHook_) closedHook_();
}

void TForm::CloseRequested() noexcept {
  CallGuarded([this] { Close(); });
}

void TForm::Resized(const TRect& clientBounds) noexcept {
  CallGuarded([&] {
    const int dx = clientBounds.Width() - Width();
    const int dy = clientBounds.Height() - Height();
    StoreBounds(clientBounds);
    for (TControl* child : Controls()) child->ApplyAnchors(dx, dy);
    Invalidate();
  });
}

bool TForm::DialogKey(TDialogKey key, const IWindowBackend* focused) noexcept {
  bool used = false;
  CallGuarded([&] {
    const auto tabList = TabList();
    const auto current = std::find_if(tabList.begin(), tabList.end(), [focused](const TWinControl* c) {
      return focused != nullptr && c->Backend() == focused;
    });
    if (key == TDialogKey::Tab || key == TDialogKey::ShiftTab) {
      if (tabList.empty()) return;
      const bool back = key == TDialogKey::ShiftTab;
      const auto n = static_cast<std::ptrdiff_t>(tabList.size());
      // From outside the list, Tab enters at the first control and Shift+Tab
      // at the last.
      std::ptrdiff_t index = current == tabList.end() ? (back ? 0 : -1) : current - tabList.begin();
      index = ((back ? index - 1 : index + 1) % n + n) % n;
      tabList[static_cast<std::size_t>(index)]->TabbedInto();
      used = true;
      return;
    }
    TWinControl* target = nullptr;
    if (current != tabList.end() && (*current)->PressedByKey(key, true)) target = *current;
    for (auto it = tabList.begin(); target == nullptr && it != tabList.end(); ++it) {
      if ((*it)->PressedByKey(key, false)) target = *it;
    }
    if (target == nullptr) return;
    used = true;
    target->Click();
  });
  return used;
}

void TForm::VisibleChanged() {
  // The first showing goes through ShowWindow, with the start-up state.
  if (shownOnce_) TWinControl::VisibleChanged();
}

void TForm::MoveTo(TPoint topLeft) { SetBounds(topLeft.X, topLeft.Y, Width(), Height()); }

}  // namespace velmor::vcl
