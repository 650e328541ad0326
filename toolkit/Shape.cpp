/*
 * A solid brush fills the box, then a solid pen wider than zero frames it. Drawing the frame last
 * keeps the outline over the fill.
 */
#include "toolkit/Shape.h"

namespace velmor::vcl {

TShape::TShape(TWinControl& parent) : TGraphicControl(parent) {}

void TShape::SetPen(const TPen& pen) {
  pen_ = pen;
  Invalidate();
}

void TShape::SetBrush(const TBrush& brush) {
  brush_ = brush;
  Invalidate();
}

void TShape::Paint(ICanvas& canvas) {
  const TRect box = BoundsRect();
  if (brush_.Style == TBrushStyle::bsSolid) canvas.FillRect(box, brush_.Color);
  if (pen_.Style == TPenStyle::psSolid && pen_.Width > 0) canvas.FrameRect(box, pen_.Color, pen_.Width);
}

}  // namespace velmor::vcl
