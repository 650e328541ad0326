#include "toolkit/Form.h"

#include "toolkit/Application.h"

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
  if (Application.MainForm() == this) Application.Terminate();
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

void TForm::VisibleChanged() {
  // The first showing goes through ShowWindow, with the start-up state.
  if (shownOnce_) TWinControl::VisibleChanged();
}

void TForm::MoveTo(TPoint topLeft) { SetBounds(topLeft.X, topLeft.Y, Width(), Height()); }

}  // namespace velmor::vcl
