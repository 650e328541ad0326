/*
 * Paints the panel's own window: its colour as background, an optional one-pixel bevel, then its
 * text centred when shown. The setters store the value and invalidate.
 */
#include "toolkit/Panel.h"

namespace velmor::vcl {

TPanel::TPanel(TWinControl& parent) : TWinControl(&parent) {}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevelOuter_ = bevel;
  Invalidate();
}

void TPanel::SetShowCaption(bool show) {
  showCaption_ = show;
  Invalidate();
}

void TPanel::PaintBackground(ICanvas& canvas) {
  // In the panel's client coordinates, since it paints its own window rather than its parent's.
  const TRect box = Bounds(0, 0, Width(), Height());
  canvas.FillRect(box, Color());
  if (bevelOuter_ != TBevelCut::bvNone && box.Width() > 0 && box.Height() > 0) {
    // A one-pixel 3D edge: light from the top left when raised.
    const bool raised = bevelOuter_ == TBevelCut::bvRaised;
    const TColor topLeft = raised ? clBtnHighlight : clBtnShadow;
    const TColor bottomRight = raised ? clBtnShadow : clBtnHighlight;
    // The top and left edges stop one pixel short, so the bottom-right colour owns both far
    // corners.
    canvas.FillRect({box.Left, box.Top, box.Right - 1, box.Top + 1}, topLeft);
    canvas.FillRect({box.Left, box.Top, box.Left + 1, box.Bottom - 1}, topLeft);
    canvas.FillRect({box.Right - 1, box.Top, box.Right, box.Bottom}, bottomRight);
    canvas.FillRect({box.Left, box.Bottom - 1, box.Right, box.Bottom}, bottomRight);
  }
  const Text caption = GetText();
  if (showCaption_ && !caption.empty()) {
    canvas.SetFont(Font());
    // Halves the space left over; text wider than the box gets a negative x and starts left of it.
    canvas.DrawLine((box.Width() - canvas.TextWidth(caption)) / 2, (box.Height() - canvas.LineHeight()) / 2, caption);
  }
}

}  // namespace velmor::vcl
