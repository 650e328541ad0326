#pragma once
// A visible part of a form: geometry, visibility, anchors, look. Graphic
// controls are painted by the window they sit on; windowed ones have their
// own real window (TWinControl). Each kind enters its parent's lists itself
// (TGraphicControl, TWinControl), so this base knows neither.
#include "common/Component.h"
#include "toolkit/Backend.h"
#include "toolkit/Canvas.h"
#include "toolkit/Font.h"
#include "toolkit/Types.h"

namespace velmor::vcl {

class TWinControl;

class TControl : public TComponent {
 public:
  // `parent` is the window the control sits on (a form has none).
  explicit TControl(TWinControl* parent) : parent_(parent) {}

  TWinControl* Parent() const { return parent_; }

  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  // In the parent's client coordinates.
  const TRect& BoundsRect() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  const TAnchors& Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors) { anchors_ = anchors; }

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor) { cursor_ = cursor; }

  // Taken from the parent when the control is created, as VCL's ParentColor
  // and ParentFont do; setting either gives the control its own.
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);

  TNotifyEvent OnClick;
  virtual void Click();

  // Marks the control for painting at the next opportunity.
  void Invalidate();
  // Paints the control now: it is on the screen when this returns, even if
  // the caller then keeps the thread busy.
  void Repaint();

  // Moves and sizes the control for its parent's client area growing by
  // (dx, dy), by its anchors.
  void ApplyAnchors(int dx, int dy);

 protected:
  // The real window whose picture shows the control: its own, or the one it
  // is painted on. Null before the windows exist.
  virtual IWindowBackend* ShowingWindow() const = 0;
  // What the window a control sits on asks of it. The defaults suit a
  // control with a window of its own, which paints there; a graphic control
  // paints on its parent's canvas, and a label measures its text once the
  // parent's window (and so the platform's fonts) exists.
  virtual void Paint(ICanvas&) {}
  virtual void ParentWindowCreated() {}

  // The control's state changed in a way its window or painter shows.
  virtual void BoundsChanged() { Invalidate(); }
  virtual void VisibleChanged() { Invalidate(); }
  virtual void LookChanged() { Invalidate(); }
  // Records bounds the platform already gave the window, without pushing
  // them back to it.
  void StoreBounds(const TRect& bounds) { bounds_ = bounds; }

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  TRect bounds_{};
  bool visible_ = true;
  TAnchors anchors_{};
  TCursor cursor_ = TCursor::crDefault;
  TColor color_ = clBtnFace;
  TFont font_{};
};

}  // namespace velmor::vcl
